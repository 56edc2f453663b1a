// The intensity formats, with alpha and without; the intensity is in red (texel_encoders.hpp).
#include "import/texel_encoders.hpp"

namespace tinctor {

void encode_ia16(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4, out += 2) {
    out[0] = ready[0];
    out[1] = ready[3];
  }
}

void encode_ia8(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4) {
    out[i] = static_cast<unsigned char>((ready[0] >> 4) << 4 | ready[3] >> 4);
  }
}

void encode_ia4(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4) {
    out[i] = static_cast<unsigned char>((ready[0] >> 5) << 1 | ready[3] >> 7);
  }
}

void encode_i8(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4) out[i] = ready[0];
}

void encode_i4(const unsigned char* ready, std::size_t count, unsigned char* out) {
  for (std::size_t i = 0; i < count; ++i, ready += 4) out[i] = static_cast<unsigned char>(ready[0] >> 4);
}

}  // namespace tinctor
