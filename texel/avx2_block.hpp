// The AVX2 kernel's step of sixteen pixels: two 128-bit lanes of eight. Shared with the
// AVX-512 kernels, which stream through it (texel/convert_avx512vbmi.cpp says why); included
// only by files built with AVX2 or more. Its names are local to each file that includes it, so
// that each file keeps the code its own flags built.
#ifndef TINCTOR_TEXEL_AVX2_BLOCK_HPP
#define TINCTOR_TEXEL_AVX2_BLOCK_HPP

#include <immintrin.h>

#include "texel/lane_masks.hpp"

namespace texel::detail::avx2 {

namespace {

// Lane 0 converts pixels 0-7 from input bytes 0-15 (a) and 16-31 (b); lane 1 pixels 8-15
// from bytes 16-31 (a) and 32-47 (b): windows at 0 and 16, then at -8 and 8 of their pixels.
constexpr lanes::double_mask table(int low_component, int high_component, lanes::window from) {
  return lanes::two_lanes(lanes::gather(low_component, high_component, 0, 16, from),
                          lanes::gather(low_component, high_component, -8, 8, from));
}

alignas(32) constexpr lanes::double_mask blue_green_a = table(lanes::blue, lanes::green, lanes::window::a);
alignas(32) constexpr lanes::double_mask blue_green_b = table(lanes::blue, lanes::green, lanes::window::b);
alignas(32) constexpr lanes::double_mask red_a = table(lanes::none, lanes::red, lanes::window::a);
alignas(32) constexpr lanes::double_mask red_b = table(lanes::none, lanes::red, lanes::window::b);
alignas(32) constexpr lanes::double_mask swap =
    lanes::two_lanes(lanes::high_byte_first, lanes::high_byte_first);

__m256i load_mask(const lanes::double_mask& m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m.data()));
}

struct constants {
  __m256i low_bits_off = _mm256_set1_epi8(static_cast<char>(0xF8));
  __m256i blue_green_a = load_mask(avx2::blue_green_a);
  __m256i blue_green_b = load_mask(avx2::blue_green_b);
  __m256i red_a = load_mask(avx2::red_a);
  __m256i red_b = load_mask(avx2::red_b);
  __m256i swap = load_mask(avx2::swap);
  __m256i weights =
      _mm256_set1_epi16(static_cast<short>((lanes::green_weight << 8) | lanes::blue_weight));
  __m256i one = _mm256_set1_epi16(1);
};

// Sixteen pixels from their 48 source bytes; `Streaming` stores them around the caches.
template <bool Streaming>
void convert_block(const constants& k, const unsigned char* in, unsigned char* out) {
  // Exactly the 48 input bytes, in two loads.
  const __m256i a =
      _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), k.low_bits_off);
  const __m256i b = _mm256_and_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 16)), k.low_bits_off);
  const __m256i blue_green = _mm256_or_si256(_mm256_shuffle_epi8(a, k.blue_green_a),
                                             _mm256_shuffle_epi8(b, k.blue_green_b));
  const __m256i red =
      _mm256_or_si256(_mm256_shuffle_epi8(a, k.red_a), _mm256_shuffle_epi8(b, k.red_b));
  __m256i value =
      _mm256_or_si256(_mm256_srli_epi16(_mm256_maddubs_epi16(blue_green, k.weights), 2), red);
  // min(value, 1) is the alpha bit: 1 for every texel but the all-zero one.
  value = _mm256_or_si256(value, _mm256_min_epu16(value, k.one));
  value = _mm256_shuffle_epi8(value, k.swap);
  auto* to = reinterpret_cast<__m256i*>(out);
  if (Streaming) {
    _mm256_stream_si256(to, value);
  } else {
    _mm256_storeu_si256(to, value);
  }
}

}  // namespace

}  // namespace texel::detail::avx2

#endif
