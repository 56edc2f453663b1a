/* Lists the textures linked into the game (name, width, height, size, and whether the data are
 * aligned to 8 bytes) and writes each one's bytes to FOLDER/<name with / as _>.rgba16, for the
 * test to compare with the converted files. */
#include <stdint.h>
#include <stdio.h>

#include "art.h"
#include "floors.h"

static int list(const struct tinctor_texture* textures, unsigned count, const char* folder) {
  for (unsigned i = 0; i < count; ++i) {
    const struct tinctor_texture* t = &textures[i];
    char path[4096];
    int n = snprintf(path, sizeof path, "%s/", folder);
    for (const char* c = t->name; *c != '\0' && n < (int)sizeof path - 8; ++c) path[n++] = *c == '/' ? '_' : *c;
    snprintf(path + n, sizeof path - (size_t)n, ".rgba16");
    FILE* out = fopen(path, "wb");
    if (out == NULL || fwrite(t->data, 1, t->size, out) != t->size || fclose(out) != 0) return 1;
    printf("%s %u %u %lu %s\n", t->name, t->width, t->height, t->size,
           (uintptr_t)t->data % 8 == 0 ? "aligned" : "unaligned");
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* The per-texture names, as a game uses them directly. */
  printf("brick %u x %u\n", art_walls_brick_width, art_walls_brick_height);
  return list(art_textures, art_texture_count, argv[1]) || list(floors_textures, floors_texture_count, argv[1]);
}
