// From pixels that the pixel rules have made ready to texels, one format each. A ready pixel
// is red, green, blue and alpha, each the shown 8-bit value of the level chosen for it (so its
// top bits are that level; in an intensity format all three are the intensity), and a
// transparent pixel is all zero; for the colour-indexed formats each pixel is one byte, its
// palette index. An encoder writes `count` texels: the bytes of each, high byte first, or for
// a 4-bit format one byte each holding the texel in its low four bits (the store packs two a
// byte, the first in the high nibble).
#ifndef TINCTOR_IMPORT_TEXEL_ENCODERS_HPP
#define TINCTOR_IMPORT_TEXEL_ENCODERS_HPP

#include <cstddef>

namespace tinctor {

using texel_encoder = void (*)(const unsigned char* ready, std::size_t count, unsigned char* out);

// encode_rgba.cpp
void encode_rgba16(const unsigned char* ready, std::size_t count, unsigned char* out);
void encode_rgba32(const unsigned char* ready, std::size_t count, unsigned char* out);
// encode_intensity.cpp
void encode_ia16(const unsigned char* ready, std::size_t count, unsigned char* out);
void encode_ia8(const unsigned char* ready, std::size_t count, unsigned char* out);
void encode_ia4(const unsigned char* ready, std::size_t count, unsigned char* out);
void encode_i8(const unsigned char* ready, std::size_t count, unsigned char* out);
void encode_i4(const unsigned char* ready, std::size_t count, unsigned char* out);
// encode_index.cpp
void encode_index(const unsigned char* ready, std::size_t count, unsigned char* out);

// Intensity from red, green and blue: the integer luma weighting (77 R + 150 G + 29 B + 128)
// >> 8 (BT.601's 0.299, 0.587, 0.114 in 256ths). The weights add up to 256, so a grey's
// intensity is exactly its grey value.
constexpr unsigned intensity_of(unsigned red, unsigned green, unsigned blue) {
  return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

}  // namespace tinctor

#endif
