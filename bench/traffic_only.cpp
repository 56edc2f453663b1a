// On x86-64 the loops store 256 or 512 bits at a time, plainly or around the caches, with no
// software prefetch, with the kernels' page prefetches alone, or with all of the kernels'
// prefetches: without the conversion's work a loop may need less help than a kernel does.
#include "traffic_only.hpp"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "texel/block_driver.hpp"
#endif

namespace traffic {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

enum class store { plain, streaming };
enum class prefetch { none, pages, all };

// 96 bytes in, 64 out, per 32 pixels: three or two loads, cheap combinations, the stores.
template <store Store>
__attribute__((target("avx2"))) void move_32(const unsigned char* in, unsigned char* out) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64));
  auto* o = reinterpret_cast<__m256i*>(out);
  if (Store == store::streaming) {
    _mm256_stream_si256(o, _mm256_xor_si256(a, c));
    _mm256_stream_si256(o + 1, _mm256_xor_si256(b, c));
  } else {
    _mm256_storeu_si256(o, _mm256_xor_si256(a, c));
    _mm256_storeu_si256(o + 1, _mm256_xor_si256(b, c));
  }
}

template <store Store>
__attribute__((target("avx512f"))) void move_32_wide(const unsigned char* in, unsigned char* out) {
  const __m512i a = _mm512_loadu_si512(in);
  const __m512i c =
      _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 64)));
  if (Store == store::streaming) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), _mm512_xor_si512(a, c));
  } else {
    _mm512_storeu_si512(out, _mm512_xor_si512(a, c));
  }
}

// In steps of the kernels' block driver, prefetching as it does when asked.
using step = void (*)(const unsigned char* in, unsigned char* out);

// The callers' pixel counts are whole multiples of 64 (traffic_only.hpp): with no tail, the
// steps must divide that evenly.
static_assert(64 % texel::detail::prefetch_step == 0 && texel::detail::prefetch_step % 32 == 0,
              "a count of whole 64-pixel runs must be whole prefetch steps of whole 32-pixel moves");

template <store Store, prefetch Prefetch, step Move>
__attribute__((always_inline)) inline void move_all(const unsigned char* in, unsigned char* out,
                                                    std::size_t pixels) {
  using texel::detail::prefetch_step;
  for (std::size_t i = 0; i < pixels; i += prefetch_step) {
    const unsigned char* from = in + 3 * i;
    if (Prefetch == prefetch::all) texel::detail::prefetch_ahead(from, out + 2 * i);
    if (Prefetch == prefetch::pages) texel::detail::prefetch_pages_ahead(from, out + 2 * i);
    for (std::size_t j = 0; j < prefetch_step; j += 32) Move(from + 3 * j, out + 2 * (i + j));
  }
  if (Store == store::streaming) _mm_sfence();
}

template <store Store, prefetch Prefetch>
__attribute__((target("avx2"))) void move(const unsigned char* in, unsigned char* out,
                                          std::size_t pixels) {
  move_all<Store, Prefetch, move_32<Store>>(in, out, pixels);
}

template <store Store, prefetch Prefetch>
__attribute__((target("avx512f"))) void move_wide(const unsigned char* in, unsigned char* out,
                                                  std::size_t pixels) {
  move_all<Store, Prefetch, move_32_wide<Store>>(in, out, pixels);
}

constexpr loop avx2_loops[] = {
    {"plain", move<store::plain, prefetch::none>},
    {"streaming", move<store::streaming, prefetch::none>},
    {"pages", move<store::streaming, prefetch::pages>},
    {"prefetching", move<store::streaming, prefetch::all>},
};

constexpr loop avx512_loops[] = {
    {"plain", move<store::plain, prefetch::none>},
    {"streaming", move<store::streaming, prefetch::none>},
    {"pages", move<store::streaming, prefetch::pages>},
    {"prefetching", move<store::streaming, prefetch::all>},
    {"plain512", move_wide<store::plain, prefetch::none>},
    {"streaming512", move_wide<store::streaming, prefetch::none>},
    {"pages512", move_wide<store::streaming, prefetch::pages>},
    {"prefetching512", move_wide<store::streaming, prefetch::all>},
};

}  // namespace

loop_table loops() {
  if (__builtin_cpu_supports("avx512f") != 0) {
    return {avx512_loops, sizeof avx512_loops / sizeof avx512_loops[0]};
  }
  if (__builtin_cpu_supports("avx2") != 0) return {avx2_loops, sizeof avx2_loops / sizeof avx2_loops[0]};
  return {nullptr, 0};
}

#else

namespace {

// Elsewhere plain 64-bit words; no streaming store to be had portably.
void plain_words(const unsigned char* in, unsigned char* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; i += 4) {
    std::uint64_t w[3];
    std::memcpy(w, in + 3 * i, sizeof w);
    w[0] ^= w[2];
    w[1] ^= w[2];
    std::memcpy(out + 2 * i, w, 16);
  }
}

constexpr loop word_loops[] = {{"plain", plain_words}};

}  // namespace

loop_table loops() { return {word_loops, 1}; }

#endif

}  // namespace traffic
