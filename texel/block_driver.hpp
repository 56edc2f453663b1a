// The part every wide x86 kernel shares: whole blocks of pixels through the vector code,
// the rest through the scalar kernel, and an aligned start when streaming stores pay.
#ifndef TINCTOR_TEXEL_BLOCK_DRIVER_HPP
#define TINCTOR_TEXEL_BLOCK_DRIVER_HPP

#include <cstddef>
#include <cstdint>

#include "texel/kernels.hpp"

namespace texel::detail {

// `blocks(first, last, streaming)` converts pixels [first, last), a multiple of Block of
// them; with `streaming` the texels of `first` sit on an Alignment boundary. Each kernel
// passes its own lambda, so every instantiation stays inside the file and flags it came from.
template <std::size_t Block, std::size_t Alignment, typename Blocks>
void convert_by_blocks(const unsigned char* source, unsigned char* texels,
                       std::int32_t pixel_count, Blocks blocks) {
  if (pixel_count <= 0) return;
  const std::size_t count = static_cast<std::size_t>(pixel_count);
  const auto address = reinterpret_cast<std::uintptr_t>(texels);
  // An odd address never reaches alignment in whole texels.
  const bool streaming = 2 * count >= streaming_store_threshold && address % 2 == 0;
  std::size_t done = 0;
  if (streaming) {
    done = (Alignment - address % Alignment) % Alignment / 2;
    convert_scalar(source, texels, static_cast<std::int32_t>(done));
  }
  const std::size_t last = done + (count - done) / Block * Block;
  blocks(done, last, streaming);
  convert_scalar(source + 3 * last, texels + 2 * last, static_cast<std::int32_t>(count - last));
}

}  // namespace texel::detail

#endif
