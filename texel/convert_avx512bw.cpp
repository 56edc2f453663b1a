// Thirty-two pixels per step: four 128-bit lanes of eight. Built with -mavx512f -mavx512bw.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "texel/avx512_steps.hpp"
#include "texel/kernels.hpp"
#include "texel/lane_masks.hpp"

namespace texel::detail {

namespace {

// Converts a step by loading 96 bytes, moving quadwords so that each 128-bit lane holds its own
// eight pixels, and packing the four lanes with the same shuffles. The constants are built once
// per call and reach convert_block through the lambda, which convert_by_wide_blocks calls only
// when it is not streaming. The masks sit on 64-byte boundaries because load_mask uses an aligned
// load.
alignas(64) constexpr lanes::wide_mask blue_green_a = lanes::four_lanes(lanes::blue_green_a);
alignas(64) constexpr lanes::wide_mask blue_green_b = lanes::four_lanes(lanes::blue_green_b);
alignas(64) constexpr lanes::wide_mask red_a = lanes::four_lanes(lanes::red_a);
alignas(64) constexpr lanes::wide_mask red_b = lanes::four_lanes(lanes::red_b);
alignas(64) constexpr lanes::wide_mask swap = lanes::four_lanes(lanes::high_byte_first);

__m512i load_mask(const lanes::wide_mask& m) { return _mm512_load_si512(m.data()); }

struct constants {
  __m512i low_bits_off = _mm512_set1_epi8(static_cast<char>(0xF8));
  // Quadwords of the 96 input bytes that make each lane's 24-byte group: bytes 0-15 of it
  // (a) and 8-23 (b). Index q picks input quadword q from the two registers load_32_pixels
  // fills.
  __m512i a_quads = _mm512_setr_epi64(0, 1, 3, 4, 6, 7, 9, 10);
  // Lane 1 gets quadwords 3 and 4 in a and 4 and 5 here, bytes 24-39 and 32-47, which together
  // cover pixels 8-15. The highest index, 11, stays within the defined low half of the second
  // register.
  __m512i b_quads = _mm512_setr_epi64(1, 2, 4, 5, 7, 8, 10, 11);
  __m512i blue_green_a = load_mask(texel::detail::blue_green_a);
  __m512i blue_green_b = load_mask(texel::detail::blue_green_b);
  __m512i red_a = load_mask(texel::detail::red_a);
  __m512i red_b = load_mask(texel::detail::red_b);
  __m512i swap = load_mask(texel::detail::swap);
  __m512i weights =
      _mm512_set1_epi16(static_cast<short>((lanes::green_weight << 8) | lanes::blue_weight));
  __m512i one = _mm512_set1_epi16(1);
};

// Thirty-two pixels from their 96 source bytes.
void convert_block(const constants& k, const unsigned char* in, unsigned char* out) {
  const source_bytes loaded = load_32_pixels(in);
  const __m512i a = _mm512_and_si512(
      _mm512_permutex2var_epi64(loaded.first, k.a_quads, loaded.rest), k.low_bits_off);
  const __m512i b = _mm512_and_si512(
      _mm512_permutex2var_epi64(loaded.first, k.b_quads, loaded.rest), k.low_bits_off);
  const __m512i blue_green = _mm512_or_si512(_mm512_shuffle_epi8(a, k.blue_green_a),
                                             _mm512_shuffle_epi8(b, k.blue_green_b));
  const __m512i red =
      _mm512_or_si512(_mm512_shuffle_epi8(a, k.red_a), _mm512_shuffle_epi8(b, k.red_b));
  // The multiply-add sums each word's weighted blue and green; after the shift green is in bits
  // 6-10, blue in bits 1-5 and bit 0 is free for alpha. Red already sits in bits 11-15.
  __m512i value =
      _mm512_or_si512(_mm512_srli_epi16(_mm512_maddubs_epi16(blue_green, k.weights), 2), red);
  // Zero stays zero and any other value gains bit 0. A pixel of 7, 7, 7 was masked to zero, so it
  // ends transparent like pure black.
  value = _mm512_or_si512(value, _mm512_min_epu16(value, k.one));
  value = _mm512_shuffle_epi8(value, k.swap);
  _mm512_storeu_si512(out, value);
}

}  // namespace

void convert_avx512bw(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  const constants k;
  convert_by_wide_blocks(source, texels, pixel_count,
                         [&k](const unsigned char* in, unsigned char* out) { convert_block(k, in, out); });
}

}  // namespace texel::detail
