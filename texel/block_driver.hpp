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

// Calls `block(in, out, streaming)` for every whole Block of pixels: `in` their 3 * Block
// source bytes, `out` their 2 * Block texel bytes, `streaming` a std::true_type when `out`
// sits on an Alignment boundary and the block should be stored around the caches, else a
// std::false_type. Each kernel passes its own lambda, so every instantiation stays inside
// the file and flags it came from.
template <std::size_t Block, std::size_t Alignment, typename BlockFunction>
void convert_by_blocks(const unsigned char* source, unsigned char* texels,
                       std::int32_t pixel_count, BlockFunction block) {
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
  if (streaming) {
    for (std::size_t i = first; i < last; i += Block) {
      const unsigned char* in = source + 3 * i;
      _mm_prefetch(reinterpret_cast<const char*>(in + prefetch_distance), _MM_HINT_T0);
      block(in, texels + 2 * i, std::true_type{});
    }
    _mm_sfence();
  } else {
    for (std::size_t i = first; i < last; i += Block) {
      block(source + 3 * i, texels + 2 * i, std::false_type{});
    }
  }
  convert_scalar(source + 3 * last, texels + 2 * last, static_cast<std::int32_t>(count - last));
}

}  // namespace texel::detail

#endif
