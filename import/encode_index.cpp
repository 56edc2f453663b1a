// The colour-indexed formats: the palette's indices as the palette mapper chose them.
#include "import/texel_encoders.hpp"

namespace tinctor {

void encode_index(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = ready[i];
}

}  // namespace tinctor
