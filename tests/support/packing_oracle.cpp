#include "support/packing_oracle.hpp"

namespace support {

std::string reference_texels(const std::string& pixels) {
  std::string texels;
  texels.reserve(pixels.size() / 3 * 2);
  for (std::size_t i = 0; i + 3 <= pixels.size(); i += 3) {
    const unsigned r = static_cast<unsigned char>(pixels[i]) >> 3u;
    const unsigned g = static_cast<unsigned char>(pixels[i + 1]) >> 3u;
    const unsigned b = static_cast<unsigned char>(pixels[i + 2]) >> 3u;
    // Opaque unless all three are zero.
    const unsigned texel = r << 11u | g << 6u | b << 1u | ((r | g | b) != 0 ? 1u : 0u);
    texels += static_cast<char>(texel >> 8u);
    texels += static_cast<char>(texel & 0xFFu);
  }
  return texels;
}

}  // namespace support
