// The part every wide x86 kernel shares: whole blocks of pixels through the vector code,
// the rest through the scalar kernel, and, when streaming stores pay, an aligned start, a
// prefetch ahead of the loads and the fence that orders the streamed stores.
#ifndef TINCTOR_TEXEL_BLOCK_DRIVER_HPP
#define TINCTOR_TEXEL_BLOCK_DRIVER_HPP

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "texel/kernels.hpp"

namespace texel::detail {

// Pixels per prefetching step: 192 source bytes, three whole cache lines, so that each line
// is prefetched once whatever the block size (16 or 32 pixels).
constexpr std::size_t prefetch_step = 64;
constexpr std::size_t prefetch_step_lines = 3 * prefetch_step / 64;
constexpr std::size_t page_size = 4096;

// The page prefetches for the step of pixels whose source is `in` and whose texels, on a
// 64-byte boundary, are `out`: one line of each source page and of each texel page, further
// ahead than the source's line prefetches. Streamed stores miss the address translation of a
// new page as loads do, and no hardware prefetcher warms it: the one texel line read per page
// (1.6 % more traffic) spares each page that wait. The source page's line, read before the
// line prefetches reach that page, does the same for them.
//
// Forced inline: GCC 12 otherwise takes a function of nothing but prefetches for one without
// effect and drops every call to it at -O2.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void prefetch_pages_ahead(const unsigned char* in, const unsigned char* out) {
  // Steps advance 3 * prefetch_step source bytes and 2 * prefetch_step texel bytes, so one
  // step of each page passes each test.
  if (reinterpret_cast<std::uintptr_t>(in) % page_size < 3 * prefetch_step) {
    _mm_prefetch(reinterpret_cast<const char*>(in + page_prefetch_distance), _MM_HINT_T0);
  }
  if (reinterpret_cast<std::uintptr_t>(out) % page_size < 2 * prefetch_step) {
    _mm_prefetch(reinterpret_cast<const char*>(out + page_prefetch_distance), _MM_HINT_NTA);
  }
}

// Every prefetch for that step: each of its source lines, and the pages.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void prefetch_ahead(const unsigned char* in, const unsigned char* out) {
  for (std::size_t line = 0; line < prefetch_step_lines; ++line) {
    _mm_prefetch(reinterpret_cast<const char*>(in + line_prefetch_distance + 64 * line),
                 _MM_HINT_T0);
  }
  prefetch_pages_ahead(in, out);
}

// Calls `block(in, out, streaming)` for every whole Block of pixels: `in` their 3 * Block
// source bytes, `out` their 2 * Block texel bytes, `streaming` a std::true_type when `out`
// sits on an Alignment boundary and the block should be stored around the caches, else a
// std::false_type. Each kernel passes its own lambda, so every instantiation stays inside
// the file and flags it came from.
template <std::size_t Block, std::size_t Alignment, typename BlockFunction>
void convert_by_blocks(const unsigned char* source, unsigned char* texels,
                       std::int32_t pixel_count, BlockFunction block) {
  static_assert(prefetch_step % Block == 0, "a prefetching step is whole blocks");
  if (pixel_count <= 0) return;
  const std::size_t count = static_cast<std::size_t>(pixel_count);
  const auto address = reinterpret_cast<std::uintptr_t>(texels);
  // An odd address never reaches alignment in whole texels.
  const bool streaming = 2 * count >= streaming_store_threshold && address % 2 == 0;
  std::size_t first = 0;
  if (streaming) {
    first = (Alignment - address % Alignment) % Alignment / 2;
    convert_scalar(source, texels, static_cast<std::int32_t>(first));
  }
  // Whole blocks from where the aligned start left off, so the last one ends inside.
  const std::size_t last = first + (count - first) / Block * Block;
  std::size_t i = first;
  if (streaming) {
    for (; i + prefetch_step <= last; i += prefetch_step) {
      const unsigned char* in = source + 3 * i;
      prefetch_ahead(in, texels + 2 * i);
      for (std::size_t j = 0; j < prefetch_step; j += Block) {
        block(in + 3 * j, texels + 2 * (i + j), std::true_type{});
      }
    }
    for (; i < last; i += Block) block(source + 3 * i, texels + 2 * i, std::true_type{});
    _mm_sfence();
  } else {
    for (; i < last; i += Block) block(source + 3 * i, texels + 2 * i, std::false_type{});
  }
  convert_scalar(source + 3 * last, texels + 2 * last, static_cast<std::int32_t>(count - last));
}

}  // namespace texel::detail

#endif
