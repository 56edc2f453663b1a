// Thirty-two pixels per step, gathered across the whole register by byte permutes instead of
// per-lane shuffles. Built with -mavx512f -mavx512bw -mavx512vbmi.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "texel/avx512_steps.hpp"
#include "texel/kernels.hpp"
#include "texel/lane_masks.hpp"

namespace texel::detail {

namespace {

using permute_table = std::array<std::uint8_t, 64>;

// A two-register permute of the 96 source bytes as load_32_pixels gives them picks input byte
// j (0-95) by index j: bytes 0-63 from the first register, the rest from the second.
constexpr permute_table words_of(int low_component, int high_component) {
  permute_table t{};
  for (std::size_t i = 0; i < 32; ++i) {
    const int pixel = 3 * static_cast<int>(i);
    t[2 * i] = static_cast<std::uint8_t>(pixel + (low_component < 0 ? 0 : low_component));
    t[2 * i + 1] = static_cast<std::uint8_t>(pixel + high_component);
  }
  return t;
}

alignas(64) constexpr permute_table blue_green_words = words_of(lanes::blue, lanes::green);
// The low bytes are zeroed by the permute's mask, so their index does not matter.
alignas(64) constexpr permute_table red_words = words_of(lanes::none, lanes::red);
alignas(64) constexpr lanes::wide_mask swap_table = lanes::four_lanes(lanes::high_byte_first);
constexpr __mmask64 high_bytes = 0xAAAAAAAAAAAAAAAAull;

__m512i load_table(const permute_table& t) { return _mm512_load_si512(t.data()); }

struct constants {
  __m512i low_bits_off = _mm512_set1_epi8(static_cast<char>(0xF8));
  __m512i blue_green = load_table(blue_green_words);
  __m512i red = load_table(red_words);
  __m512i swap = _mm512_load_si512(swap_table.data());
  __m512i weights =
      _mm512_set1_epi16(static_cast<short>((lanes::green_weight << 8) | lanes::blue_weight));
  __m512i one = _mm512_set1_epi16(1);
};

// Thirty-two pixels from their 96 source bytes.
void convert_block(const constants& k, const unsigned char* in, unsigned char* out) {
  const source_bytes loaded = load_32_pixels(in);
  const __m512i first = _mm512_and_si512(loaded.first, k.low_bits_off);
  const __m512i rest = _mm512_and_si512(loaded.rest, k.low_bits_off);
  const __m512i blue_green = _mm512_permutex2var_epi8(first, k.blue_green, rest);
  const __m512i red = _mm512_maskz_permutex2var_epi8(high_bytes, first, k.red, rest);
  __m512i value =
      _mm512_or_si512(_mm512_srli_epi16(_mm512_maddubs_epi16(blue_green, k.weights), 2), red);
  value = _mm512_or_si512(value, _mm512_min_epu16(value, k.one));
  value = _mm512_shuffle_epi8(value, k.swap);
  _mm512_storeu_si512(out, value);
}

}  // namespace

void convert_avx512vbmi(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  const constants k;
  convert_by_wide_blocks(source, texels, pixel_count,
                         [&k](const unsigned char* in, unsigned char* out) { convert_block(k, in, out); });
}

}  // namespace texel::detail
