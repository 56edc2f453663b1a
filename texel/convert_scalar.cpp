#include "texel/kernels.hpp"
#include "texel/packing.hpp"

namespace texel::detail {

void convert_scalar(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count) {
  for (std::int32_t i = 0; i < pixel_count; ++i) {
    const std::uint16_t value = pack_texel(source[0], source[1], source[2]);
    // High byte first whatever the host's byte order.
    texels[0] = static_cast<unsigned char>(value >> 8u);
    texels[1] = static_cast<unsigned char>(value & 0xFFu);
    source += 3;
    texels += 2;
  }
}

}  // namespace texel::detail
