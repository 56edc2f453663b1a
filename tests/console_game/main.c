/* The README's game, telling more: each texture's sizes, a hash of its bytes (FNV-1a, 32 bits)
   and whether they are aligned to 8; then how many texels, read natively as 16-bit values as the
   console's game reads them, are the texel (high byte first). All of them on a big-endian CPU. */
#include <stdint.h>
#include <stdio.h>

#include "textures.h"

int main(void) {
  unsigned long texels = 0;
  unsigned long native = 0;
  for (unsigned i = 0; i < textures_texture_count; ++i) {
    const struct tinctor_texture* t = &textures_textures[i];
    uint32_t hash = 2166136261u;
    for (unsigned long k = 0; k < t->size; ++k) hash = (hash ^ t->data[k]) * 16777619u;
    printf("%s: %u x %u, %lu bytes, %08lx, %s\n", t->name, t->width, t->height, t->size,
           (unsigned long)hash, (uintptr_t)t->data % 8 == 0 ? "aligned" : "unaligned");
    const uint16_t* read = (const uint16_t*)(const void*)t->data;
    for (unsigned long k = 0; k < t->size / 2; ++k) {
      const unsigned texel = (unsigned)t->data[2 * k] << 8 | t->data[2 * k + 1];
      native += read[k] == texel;
      ++texels;
    }
  }
  printf("%lu texels, %lu of them read natively as the texel\n", texels, native);
  return 0;
}
