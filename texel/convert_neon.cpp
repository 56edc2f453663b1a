// Sixteen pixels per step. NEON's interleaving loads and stores do the byte shuffling: the
// load splits red, green and blue apart, the store weaves the high and low bytes together.
#include <arm_neon.h>

#include <cstddef>

#include "texel/kernels.hpp"

namespace texel::detail {

void convert_neon(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  if (pixel_count <= 0) return;
  const std::size_t count = static_cast<std::size_t>(pixel_count);
  const uint8x16_t top_five = vdupq_n_u8(0xF8);
  const uint8x16_t green_low_two = vdupq_n_u8(0xC0);
  const uint8x16_t one = vdupq_n_u8(1);

  std::size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8x16x3_t rgb = vld3q_u8(source + 3 * i);
    const uint8x16_t red = vandq_u8(rgb.val[0], top_five);
    const uint8x16_t green = vandq_u8(rgb.val[1], top_five);
    const uint8x16_t blue = vandq_u8(rgb.val[2], top_five);
    // High byte: red's five bits, then green's top three. Low byte: green's other two,
    // blue's five, and alpha, set when any of the three fields is non-zero.
    uint8x16x2_t texel;
    texel.val[0] = vorrq_u8(red, vshrq_n_u8(green, 5));
    const uint8x16_t alpha = vandq_u8(vtstq_u8(vorrq_u8(vorrq_u8(red, green), blue), top_five), one);
    texel.val[1] = vorrq_u8(vorrq_u8(vandq_u8(vshlq_n_u8(green, 3), green_low_two),
                                     vshrq_n_u8(blue, 2)),
                            alpha);
    vst2q_u8(texels + 2 * i, texel);
  }
  convert_scalar(source + 3 * i, texels + 2 * i, static_cast<std::int32_t>(count - i));
}

}  // namespace texel::detail
