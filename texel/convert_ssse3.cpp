// Eight pixels per step in 128-bit registers. Built with -mssse3 alone.
#include <tmmintrin.h>

#include <cstddef>

#include "texel/kernels.hpp"
#include "texel/lane_masks.hpp"

namespace texel::detail {

namespace {

// Packs eight pixels per step into two-byte texels in its own loop, without the block driver, so
// it neither streams nor prefetches. Source and texels may have any alignment; only the masks,
// read here by an aligned load, need 16 bytes.
__m128i load_mask(const lanes::mask& m) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(m.data()));
}

}  // namespace

void convert_ssse3(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  // Must precede the cast, which would turn a negative count into a huge one.
  if (pixel_count <= 0) return;
  const std::size_t count = static_cast<std::size_t>(pixel_count);

  const __m128i low_bits_off = _mm_set1_epi8(static_cast<char>(0xF8));
  const __m128i blue_green_a = load_mask(lanes::blue_green_a);
  const __m128i blue_green_b = load_mask(lanes::blue_green_b);
  const __m128i red_a = load_mask(lanes::red_a);
  const __m128i red_b = load_mask(lanes::red_b);
  const __m128i swap = load_mask(lanes::high_byte_first);
  const __m128i weights = _mm_set1_epi16(static_cast<short>((lanes::green_weight << 8) |
                                                            lanes::blue_weight));
  const __m128i one = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();

  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const unsigned char* in = source + 3 * i;
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                                    low_bits_off);
    // Starting at byte 8 makes this load end at byte 23, the last of the step's 24; starting at 16
    // would read past the source on a final block.
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)),
                                    low_bits_off);
    const __m128i blue_green =
        _mm_or_si128(_mm_shuffle_epi8(a, blue_green_a), _mm_shuffle_epi8(b, blue_green_b));
    const __m128i red = _mm_or_si128(_mm_shuffle_epi8(a, red_a), _mm_shuffle_epi8(b, red_b));
    __m128i value =
        _mm_or_si128(_mm_srli_epi16(_mm_maddubs_epi16(blue_green, weights), 2), red);
    // The unsigned 16-bit minimum needs SSE4.1, so a compare finds the zero words instead, and the
    // andnot gives alpha to the others.
    const __m128i transparent = _mm_cmpeq_epi16(value, zero);
    value = _mm_or_si128(value, _mm_andnot_si128(transparent, one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(texels + 2 * i), _mm_shuffle_epi8(value, swap));
  }
  // With 21 pixels, i stops at 16 and five are left for the scalar kernel.
  convert_scalar(source + 3 * i, texels + 2 * i, static_cast<std::int32_t>(count - i));
}

}  // namespace texel::detail
