/* The least a safe conversion of a small file can do on Linux, as the yardstick for TINCTOR's
 * start-up: read the source whole, pack it, write it to an unnamed temporary in the
 * destination's folder, give that a name and rename it over the destination, and print two
 * lines. No checks beyond what each step returns; built static, as TINCTOR is.
 *
 *   minimal_run SOURCE DESTINATION
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "minimal_store.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  printf("\n TINCTOR 1.0\n");
  fflush(stdout);
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (source < 0 || fstat(source, &status) != 0 || status.st_size > 4096) return 1;
  unsigned char pixels[4096], texels[4096];
  const ssize_t got = read(source, pixels, (size_t)status.st_size);
  close(source);
  if (got != status.st_size) return 1;
  size_t count = (size_t)got / 3;
  for (size_t i = 0; i < count; ++i) {
    unsigned v = (unsigned)(pixels[3 * i] >> 3) << 11 | (unsigned)(pixels[3 * i + 1] >> 3) << 6 |
                 (unsigned)(pixels[3 * i + 2] >> 3) << 1;
    v |= v != 0;
    texels[2 * i] = (unsigned char)(v >> 8);
    texels[2 * i + 1] = (unsigned char)v;
  }
  if (minimal_store(argv[2], texels, 2 * count, 0) != 0) return 1;
  printf("\n Well converted!\n");
  return 0;
}
