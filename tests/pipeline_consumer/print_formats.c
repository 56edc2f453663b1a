/* Prints every texture of the libraries own (ci4, a palette each), shared (ci8, one palette),
   grey (ia4) and odd (a strange name), for the pipeline test to compare with the files the
   importer makes: name, format, palette entries, size, FNV-1a of the bytes and of the palette,
   whether both are aligned to 8, and the first and last texel and palette entry as the header's
   helpers read them; then that the per-texture constants are the table's, and which palettes are shared. */
#include "grey.h"
#include "odd.h"
#include "own.h"
#include "shared.h"
#include <stdint.h>
#include <stdio.h>

static const char* const format_names[] = {"rgba16", "rgba32", "ci8", "ci4", "ia16", "ia8", "ia4", "i8", "i4"};

static unsigned long fnv1a(const unsigned char* bytes, unsigned long size) {
  uint32_t hash = 2166136261u;
  unsigned long k;
  for (k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 16777619u;
  return (unsigned long)hash;
}

static void print(const struct tinctor_texture* textures, unsigned count) {
  unsigned i;
  for (i = 0; i < count; ++i) {
    const struct tinctor_texture* t = &textures[i];
    unsigned long texels = (unsigned long)t->width * t->height;
    int aligned = (uintptr_t)t->data % 8 == 0 && (uintptr_t)t->palette % 8 == 0;
    printf("%s %s %u %lu %08lx", t->name, format_names[t->format], t->palette_entries, t->size,
           fnv1a(t->data, t->size));
    if (t->palette) {
      printf(" %08lx %04x %04x", fnv1a(t->palette, 2ul * t->palette_entries), tinctor_palette_entry(t, 0),
             tinctor_palette_entry(t, t->palette_entries - 1));
    }
    printf(" %s %lx %lx\n", aligned ? "aligned" : "unaligned", tinctor_texel(t, 0),
           texels ? tinctor_texel(t, texels - 1) : 0ul);
  }
}

int main(void) {
  print(own_textures, own_texture_count);
  print(shared_textures, shared_texture_count);
  print(grey_textures, grey_texture_count);
  print(odd_textures, odd_texture_count);
  /* Each texture's own palette, and one shared by all. */
  printf("constants %d %d %d %d %d %d\n", own_props_barrel_format == TINCTOR_CI4,
         own_props_barrel_palette == own_textures[4].palette, own_textures[0].palette != own_textures[4].palette,
         shared_props_barrel_palette == shared_textures[4].palette,
         shared_textures[0].palette == shared_textures[4].palette, grey_props_barrel_format == TINCTOR_IA4);
  return 0;
}
