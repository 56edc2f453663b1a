// How the AVX-512 kernels read the source of their step of 32 pixels. Included only by files
// built for AVX-512.
#ifndef TINCTOR_TEXEL_WIDE_LOADS_HPP
#define TINCTOR_TEXEL_WIDE_LOADS_HPP

#include <immintrin.h>

namespace texel::detail {

// The 96 source bytes of 32 pixels: bytes 0-63 in `first`, bytes 64-95 in the low half of
// `rest` (its high half is left undefined and never picked). Each byte is read once.
struct source_bytes {
  __m512i first, rest;
};

// When streaming, `first` is read as two 32-byte loads: a 64-byte load from a source off a
// 64-byte boundary always straddles two cache lines, and where those lines come from memory
// Zen 5 slows down: at 64 MiB, 16 bytes past a boundary, the BW kernel ran at 0.56 of the
// streaming loop with 64-byte loads and at 0.98 with 32-byte ones. From the caches the
// 64-byte load is the faster.
template <bool Streaming>
source_bytes load_32_pixels(const unsigned char* in) {
  const __m512i rest =
      _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64)));
  if (!Streaming) return {_mm512_loadu_si512(in), rest};
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  // The masked form, every element kept: GCC 12 warns of an undefined operand in the plain one.
  constexpr __mmask8 all = 0xFF;
  return {_mm512_maskz_inserti64x4(all, _mm512_castsi256_si512(low), high, 1), rest};
}

}  // namespace texel::detail

#endif
