// The source bytes of the AVX-512 kernels' step: 32 pixels, seen as the 64 bytes from their
// first and the 64 from their 33rd byte on. Included only by files built for AVX-512.
#ifndef TINCTOR_TEXEL_WIDE_LOADS_HPP
#define TINCTOR_TEXEL_WIDE_LOADS_HPP

#include <immintrin.h>

namespace texel::detail {

struct source_pair {
  __m512i at0, at32;
};

// When streaming, read as three 32-byte loads: a 64-byte load from a source off a 64-byte
// boundary always straddles two cache lines, and where those lines come from memory Zen 5
// slows down: at 64 MiB, 16 bytes past a boundary, the BW kernel ran at 0.56 of the streaming
// loop with 64-byte loads and at 0.98 with these. From the caches the two 64-byte loads are
// the faster (by about 10 % at 192 KiB).
template <bool Streaming>
source_pair load_32_pixels(const unsigned char* in) {
  if (!Streaming) return {_mm512_loadu_si512(in), _mm512_loadu_si512(in + 32)};
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i middle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64));
  // The masked form, every element kept: GCC 12 warns of an undefined operand in the plain one.
  constexpr __mmask8 all = 0xFF;
  return {_mm512_maskz_inserti64x4(all, _mm512_castsi256_si512(low), middle, 1),
          _mm512_maskz_inserti64x4(all, _mm512_castsi256_si512(middle), high, 1)};
}

}  // namespace texel::detail

#endif
