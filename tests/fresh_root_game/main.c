/* Prints each texture the build made: its path, its size in bytes and its first texel. */
#include <stdio.h>

static const char* const textures[] = {TEXTURES};

int main(void) {
  for (size_t i = 0; i < sizeof textures / sizeof *textures; ++i) {
    FILE* file = fopen(textures[i], "rb");
    if (file == NULL) {
      fprintf(stderr, "game: cannot open %s\n", textures[i]);
      return 1;
    }
    unsigned char first[2] = {0, 0};
    size_t size = fread(first, 1, sizeof first, file);
    while (fgetc(file) != EOF) ++size;
    fclose(file);
    printf("%s %zu %02x%02x\n", textures[i], size, first[0], first[1]);
  }
  return 0;
}
