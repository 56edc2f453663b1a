// Packing of 24-bit RGB pixels into 16-bit 5-5-5-1 texels, stored high byte first.
//
// Pure code: no input or output, no allocation, no failure. The caller owns both buffers.
#ifndef TINCTOR_TEXEL_PACKING_HPP
#define TINCTOR_TEXEL_PACKING_HPP

#include <cstdint>

namespace texel {

// Bits 15-11 red, 10-6 green, 5-1 blue (each the component's top five bits), bit 0 alpha.
// Alpha is set unless all three fields are zero, so 0 is the one transparent texel.
constexpr std::uint16_t pack_texel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const unsigned r = red, g = green, b = blue;
  const unsigned value = ((r >> 3u) << 11u) | ((g >> 3u) << 6u) | ((b >> 3u) << 1u);
  return static_cast<std::uint16_t>(value == 0u ? 0u : (value | 1u));
}

// A texel widened back to 8-bit red, green, blue and alpha, for showing it: each five-bit
// field becomes (field << 3) | (field >> 2), so 0 stays 0 and 31 becomes 255; alpha is 255
// for an opaque texel and 0 for a transparent one.
struct rgba {
  std::uint8_t red, green, blue, alpha;
};

constexpr rgba unpack_texel(std::uint16_t texel) {
  const auto widen = [](unsigned field) { return static_cast<std::uint8_t>((field << 3u) | (field >> 2u)); };
  const unsigned t = texel;
  return rgba{widen((t >> 11u) & 31u), widen((t >> 6u) & 31u), widen((t >> 1u) & 31u),
              static_cast<std::uint8_t>((t & 1u) != 0u ? 255u : 0u)};
}

// Reads 3 * pixel_count bytes of `source` (red, green, blue per pixel) and writes
// 2 * pixel_count bytes of `texels` (high byte first). Touches no other byte; a count of
// zero or less converts nothing. The buffers must not overlap.
void convert_pixels(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count);

}  // namespace texel

#endif
