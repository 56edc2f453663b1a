// What the AVX-512 kernels share: how they read the source of their step of 32 pixels, and
// the driver that runs their steps from the caches and the AVX2 kernel's when streaming.
// Included only by files built for AVX-512; its names are local to each file that includes it.
#ifndef TINCTOR_TEXEL_AVX512_STEPS_HPP
#define TINCTOR_TEXEL_AVX512_STEPS_HPP

#include <immintrin.h>

#include <cstdint>

#include "texel/avx2_block.hpp"
#include "texel/block_driver.hpp"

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

namespace {

// Converts by `wide_block(in, out)`, 32 pixels from `in` to `out`, from the caches. Streaming
// to memory it takes the AVX2 kernel's steps instead: on Zen 5 those reached 1.1 to 1.25 times
// the rate of the VBMI kernel's own 512-bit steps at 64 MiB and 512 MiB (bench/tinctor_bench,
// three runs), the wider steps falling short of the limit for the same prefetches, loads and
// stores; with the present prefetches still 1.02 to 1.06 times from 48 MiB of source up.
template <typename WideBlock>
void convert_by_wide_blocks(const unsigned char* source, unsigned char* texels,
                            std::int32_t pixel_count, WideBlock wide_block) {
  const avx2::constants streaming_k;
  convert_by_blocks<32, 64>(
      source, texels, pixel_count,
      [&](const unsigned char* in, unsigned char* out, auto streaming) {
        if constexpr (decltype(streaming)::value) {
          avx2::convert_block<true>(streaming_k, in, out);
          avx2::convert_block<true>(streaming_k, in + 48, out + 32);
        } else {
          wide_block(in, out);
        }
      });
}

}  // namespace

}  // namespace texel::detail

#endif
