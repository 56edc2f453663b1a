/* Prints every texture of the libraries art and strips, for the pipeline test to compare with the
   converted files and the pictures: name, width, height, size, FNV-1a of the bytes, alignment;
   then one texture of each through its own identifier. Built as C and, included by
   print_textures.cpp, as C++. */
#include "art.h"
#include "strips.h"
#include <stdint.h>
#include <stdio.h>

/* The constants are compile-time constants. */
enum { strip_texels = strips_strip_width * strips_strip_height };
typedef char strip_size_is_constant[strips_strip_size == 2 * strip_texels ? 1 : -1];

static void print(const struct tinctor_texture* textures, unsigned count) {
  unsigned i;
  for (i = 0; i < count; ++i) {
    const struct tinctor_texture* t = &textures[i];
    uint32_t hash = 2166136261u;
    unsigned long k;
    for (k = 0; k < t->size; ++k) hash = (hash ^ t->data[k]) * 16777619u;
    printf("%s %u %u %lu %08lx %s\n", t->name, t->width, t->height, t->size, (unsigned long)hash,
           (uintptr_t)t->data % 8 == 0 ? "aligned" : "unaligned");
  }
}

int main(void) {
  print(art_textures, art_texture_count);
  print(strips_textures, strips_texture_count);
  printf("strip %d %d\n", (int)strip_texels, strips_strip == strips_textures[0].data);
  printf("barrel %u %u %lu\n", art_props_barrel_width, art_props_barrel_height, art_props_barrel_size);
  return 0;
}
