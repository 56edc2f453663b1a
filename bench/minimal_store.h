/* The store of the minimal programs (minimal_run.c, minimal_import.c): the bytes written to an
 * unnamed temporary in the destination's folder, which is then given a fresh name and renamed
 * over the destination. With LINK_FIRST the temporary is first linked as the destination
 * itself, as the project's store does where the destination does not exist yet. Returns 0 on
 * success. */
#ifndef TINCTOR_BENCH_MINIMAL_STORE_H
#define TINCTOR_BENCH_MINIMAL_STORE_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int minimal_store(const char* destination, const void* bytes, size_t size, int link_first) {
  char folder[4096];
  snprintf(folder, sizeof folder, "%s", destination);
  char* slash = strrchr(folder, '/');
  const char* name = destination;
  if (slash != NULL) {
    *slash = '\0';
    name = slash + 1;
  } else {
    strcpy(folder, ".");
  }
  const int place = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int temporary = openat(place, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (place < 0 || temporary < 0 || write(temporary, bytes, size) != (ssize_t)size) return 1;
  char link_from[64], fresh[4200];
  snprintf(link_from, sizeof link_from, "/proc/self/fd/%d", temporary);
  if (!link_first || linkat(AT_FDCWD, link_from, place, name, AT_SYMLINK_FOLLOW) != 0) {
    if (link_first && errno != EEXIST) return 1;
    snprintf(fresh, sizeof fresh, "%s.minimal-%d", name, (int)getpid());
    if (linkat(AT_FDCWD, link_from, place, fresh, AT_SYMLINK_FOLLOW) != 0) return 1;
    if (renameat(place, fresh, place, name) != 0) return 1;
  }
  return close(temporary) != 0;
}

#endif
