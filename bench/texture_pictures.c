/* Writes the pictures of bench/texture_build.sh: COUNT textures of 32 x 32 pixels in six folders,
 * DIR/setN/texI.png, every other one RGB with 16-bit samples, the rest RGBA with 8-bit ones.
 * Each is a gradient with noise, as art often is, with a dark band (which the texels keep opaque
 * black) and, in the RGBA ones, a transparent corner and a half-transparent edge. The same
 * pictures on every run.
 *
 *   texture_pictures DIR COUNT
 */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

enum { side = 32 };

static unsigned long state;
static unsigned noise(unsigned range) {
  state = state * 6364136223846793005UL + 1442695040888963407UL;
  return (unsigned)(state >> 33) % range;
}

static int write_picture(const char* path, int index) {
  const int rgba = index % 2 == 1;
  const int channels = rgba ? 4 : 3;
  const int sample_bytes = rgba ? 1 : 2;
  unsigned char pixels[side][side * 4 * 2];
  state = (unsigned long)index + 1;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      unsigned value[4] = {(unsigned)(x * 8 + noise(24)), (unsigned)(y * 8 + noise(24)),
                           (unsigned)((x + y) * 4 + noise(24)), 255};
      if (y < 3) value[0] = value[1] = value[2] = noise(8);  // the dark band
      if (rgba && x + y < 6) value[3] = noise(128);           // transparent
      if (rgba && x == side - 1) value[3] = 100 + noise(56);  // either side of half
      for (int c = 0; c < channels; ++c) {
        const unsigned v = value[c] > 255 ? 255 : value[c];
        unsigned char* at = &pixels[y][(x * channels + c) * sample_bytes];
        if (sample_bytes == 1) {
          at[0] = (unsigned char)v;
        } else {
          const unsigned wide = v * 257 + noise(129);
          at[0] = (unsigned char)(wide >> 8);
          at[1] = (unsigned char)wide;
        }
      }
    }
  }
  FILE* out = fopen(path, "wb");
  if (out == NULL) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
  if (info == NULL || setjmp(png_jmpbuf(png)) != 0) return 1;
  png_init_io(png, out);
  png_set_IHDR(png, info, side, side, 8 * sample_bytes, rgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < side; ++y) png_write_row(png, pixels[y]);
  png_write_end(png, NULL);
  png_destroy_write_struct(&png, &info);
  return fclose(out) != 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int count = atoi(argv[2]);
  char path[4096];
  for (int i = 0; i < count; ++i) {
    snprintf(path, sizeof path, "%s/set%d", argv[1], i % 6);
    mkdir(path, 0777);
    snprintf(path, sizeof path, "%s/set%d/tex%d.png", argv[1], i % 6, i);
    if (write_picture(path, i) != 0) {
      fprintf(stderr, "texture_pictures: cannot write %s\n", path);
      return 1;
    }
  }
  return 0;
}
