// Built with the widest stores the AVX2 kernel uses, so that the limit is the machine's and not
// the loop's. (512-bit loads and stores move the bytes no faster on Zen 5.)
#include "traffic_only.hpp"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "texel/block_driver.hpp"
#endif

namespace traffic {

#if defined(__x86_64__) && defined(__GNUC__)

bool supported() { return __builtin_cpu_supports("avx2") != 0; }

namespace {

// 96 bytes in, 64 out, per 32 pixels: three loads, two cheap combinations, two stores.
template <bool Streaming>
__attribute__((target("avx2"))) void move_32(const unsigned char* in, unsigned char* out) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64));
  auto* o = reinterpret_cast<__m256i*>(out);
  if (Streaming) {
    _mm256_stream_si256(o, _mm256_xor_si256(a, c));
    _mm256_stream_si256(o + 1, _mm256_xor_si256(b, c));
  } else {
    _mm256_storeu_si256(o, _mm256_xor_si256(a, c));
    _mm256_storeu_si256(o + 1, _mm256_xor_si256(b, c));
  }
}

template <bool Streaming>
__attribute__((target("avx2"))) void move(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; i += 32) move_32<Streaming>(in + 3 * i, out + 2 * i);
  if (Streaming) _mm_sfence();
}

// Prefetching as the kernels' block driver does.
__attribute__((target("avx2"))) void move_prefetching(const unsigned char* in, unsigned char* out,
                                                     std::size_t pixels) {
  using texel::detail::prefetch_step;
  std::size_t i = 0;
  for (; i + prefetch_step <= pixels; i += prefetch_step) {
    const unsigned char* from = in + 3 * i;
    texel::detail::prefetch_ahead(from, out + 2 * i);
    for (std::size_t j = 0; j < prefetch_step; j += 32) move_32<true>(from + 3 * j, out + 2 * (i + j));
  }
  for (; i < pixels; i += 32) move_32<true>(in + 3 * i, out + 2 * i);
  _mm_sfence();
}

}  // namespace

void plain_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) { move<false>(in, out, pixels); }
void streaming_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) { move<true>(in, out, pixels); }
void prefetching_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  move_prefetching(in, out, pixels);
}

#else

bool supported() { return true; }

// Elsewhere plain 64-bit words; no streaming store to be had portably.
void plain_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; i += 4) {
    std::uint64_t w[3];
    std::memcpy(w, in + 3 * i, sizeof w);
    w[0] ^= w[2];
    w[1] ^= w[2];
    std::memcpy(out + 2 * i, w, 16);
  }
}
void streaming_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  plain_stores(in, out, pixels);
}
void prefetching_stores(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  plain_stores(in, out, pixels);
}

#endif

}  // namespace traffic
