// The colour formats: 16-bit 5-5-5-1 and 32-bit RGBA.
#include "import/texel_encoders.hpp"

#include "texel/packing.hpp"

namespace tinctor {

// TINCTOR's packing, but an opaque pixel keeps its alpha bit even where its colour is black
// (00 01): only a transparent one is 00 00.
void encode_rgba16(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4, out += 2) {
    const unsigned opaque = ready[3] != 0 ? 0xFFFFu : 0u;
    const unsigned texel = (texel::pack_texel(ready[0], ready[1], ready[2]) | 1u) & opaque;
    out[0] = static_cast<unsigned char>(texel >> 8);
    out[1] = static_cast<unsigned char>(texel & 0xFF);
  }
}

void encode_rgba32(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < 4 * count; ++i) out[i] = ready[i];
}

}  // namespace tinctor
