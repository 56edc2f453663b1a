// Sixteen pixels per step (texel/avx2_block.hpp). Built with -mavx2 alone.
#include <cstdint>

#include "texel/avx2_block.hpp"
#include "texel/block_driver.hpp"
#include "texel/kernels.hpp"

namespace texel::detail {

// Builds the constants once, then hands convert_by_blocks a lambda that turns the type of the
// streaming tag into convert_block's template argument.
void convert_avx2(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  const avx2::constants k;
  // The 32 is the boundary _mm256_stream_si256 requires; it faults on other addresses.
  convert_by_blocks<16, 32>(source, texels, pixel_count,
                            [&k](const unsigned char* in, unsigned char* out, auto streaming) {
                              avx2::convert_block<decltype(streaming)::value>(k, in, out);
                            });
}

}  // namespace texel::detail
