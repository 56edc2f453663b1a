/* The least a safe conversion of a small PNG picture to texels can do on Linux, as the yardstick
 * for `tinctor-import --texels`: decode with libpng (only the layout changed, as the importer
 * asks), apply the importer's alpha rule for its texels (alpha below half is the transparent
 * texel; every opaque pixel stays opaque, black included), pack to
 * 5-5-5-1 high byte first, write an unnamed temporary in the destination's folder and give it
 * the destination's name (through a fresh name and a rename where it exists). No messages and
 * no checks beyond what each step returns; built static, as the importer is.
 *
 *   minimal_import PICTURE DESTINATION
 */
#define _GNU_SOURCE
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include "minimal_store.h"

static unsigned sample(const unsigned char* in, size_t index, int sixteen) {
  if (!sixteen) return in[index];
  return ((unsigned)(in[2 * index] << 8 | in[2 * index + 1]) + 128) / 257;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FILE* source = fopen(argv[1], "rb");
  if (source == NULL) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
  if (info == NULL) return 1;
  unsigned char* volatile rows = NULL;
  unsigned char* volatile texels = NULL;
  if (setjmp(png_jmpbuf(png)) != 0) return 1;
  png_init_io(png, source);
  png_read_info(png, info);
  png_uint_32 width, height;
  int depth, colour;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, NULL, NULL, NULL);
  const int key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (key) png_set_tRNS_to_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  const unsigned channels = png_get_channels(png, info);
  const int sixteen = png_get_bit_depth(png, info) == 16;
  const size_t count = (size_t)width * height;
  rows = malloc(row_bytes * height);
  texels = malloc(2 * count);
  if (rows == NULL || texels == NULL) return 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows + y * row_bytes, NULL);
  }
  png_read_end(png, NULL);
  fclose(source);

  unsigned char* out = texels;
  for (png_uint_32 y = 0; y < height; ++y) {
    const unsigned char* in = rows + y * row_bytes;
    for (png_uint_32 x = 0; x < width; ++x, out += 2) {
      const size_t first = (size_t)x * channels;
      unsigned red = sample(in, first, sixteen), green = sample(in, first + 1, sixteen);
      unsigned blue = sample(in, first + 2, sixteen);
      const unsigned alpha = channels == 4 ? sample(in, first + 3, sixteen) : 255;
      /* Opaque black stays opaque: only a transparent pixel is the texel 0. */
      const unsigned v = alpha < 128 ? 0u : (red >> 3) << 11 | (green >> 3) << 6 | (blue >> 3) << 1 | 1u;
      out[0] = (unsigned char)(v >> 8);
      out[1] = (unsigned char)v;
    }
  }

  return minimal_store(argv[2], texels, 2 * count, 1);
}
