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

inline source_bytes load_32_pixels(const unsigned char* in) {
  return {_mm512_loadu_si512(in),
          _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64)))};
}

}  // namespace texel::detail

#endif
