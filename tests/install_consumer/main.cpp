/*
 * Exits with 0 only when two converted pixels give the expected bytes.
 */
#include <texel/packing.hpp>

int main() {
  const unsigned char pixels[] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
  unsigned char texels[4] = {};
  texel::convert_pixels(pixels, texels, 2);
  // Red packs to 0xF801 and blue to 0x003F, high byte first.
  const bool right = texels[0] == 0xF8 && texels[1] == 0x01 && texels[2] == 0x00 && texels[3] == 0x3F;
  return right ? 0 : 1;
}
