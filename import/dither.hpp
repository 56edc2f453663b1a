// Bringing decoded rows to the levels the console shows. A level v of b bits is shown as the
// 8-bit value of v's bits repeated from the top (5 bits: v << 3 | v >> 2; 4 bits: v * 17); the
// texel keeps the top b bits of each component, so writing that shown value (whose top b bits
// are v) makes TINCTOR and every texel encoder pack exactly the level chosen here.
#ifndef TINCTOR_IMPORT_DITHER_HPP
#define TINCTOR_IMPORT_DITHER_HPP

#include <cstdint>

#include "store/byte_buffer.hpp"

namespace tinctor {

enum class dither_mode {
  none,     // every pixel on its own, by the rounding below
  ordered,  // an 8 x 8 threshold matrix anchored at the picture's top-left corner
  diffuse,  // serpentine error diffusion (Sierra's lite weights), in integers
};

enum class rounding {
  truncate,  // the components as given: TINCTOR keeps their top five bits
  nearest,   // the nearest shown level; halfway between two, the brighter one
};

// The rounding decides for dither_mode::none only. Both dithers choose, for each component,
// between the two shown levels around it, with the mean kept: a component on a shown level
// stays there, as with nearest rounding.
struct tone_settings {
  dither_mode dither = dither_mode::none;
  rounding round = rounding::truncate;
};

// The shown 8-bit value of a level of `bits` bits (1 to 8).
constexpr unsigned shown_level(unsigned v, unsigned bits) {
  unsigned shown = 0;
  for (int shift = 8 - static_cast<int>(bits); shift > -static_cast<int>(bits); shift -= static_cast<int>(bits)) {
    shown |= shift >= 0 ? v << shift : v >> -shift;
  }
  return shown & 255u;
}

// The shown 8-bit value of a 5-bit level, as in the 16-bit texels.
constexpr unsigned shown_level(unsigned v) { return shown_level(v, 5); }

// The level of `bits` bits nearest to an 8-bit value, as its shown value; halfway, the brighter.
unsigned nearest_shown(unsigned value, unsigned bits);

// The ordered dither's threshold at a pixel, 0..63 (Bayer's 8 x 8 matrix, anchored at the
// picture's top-left corner).
unsigned ordered_threshold(std::uint32_t x, std::uint32_t y);

// Brings rows to the levels of `bits` bits a component the console shows (5 for the 16-bit
// texels; 3, 4 or 8 for other formats; at 8 the components stay as they are), a few rows at a
// time, in constant memory for a given width (two rows of error for the diffusion:
// memory_per_pixel bytes a pixel of the width).
class pixel_toner {
 public:
  // What begin() sets aside for each pixel of a row.
  static std::uint64_t memory_per_pixel(const tone_settings& settings, unsigned bits = 5);
  // False when the memory for the error rows cannot be had (rows() is then not to be called).
  // May be called again, for another picture.
  bool begin(std::uint32_t width, const tone_settings& settings, unsigned bits = 5);
  // rgba: `count` rows of 4 * width bytes, top to bottom across calls; alpha is 0 (transparent)
  // or 255 (opaque; any alpha but 0 is taken as opaque). rgb: `count` rows of 3 * width bytes, not overlapping rgba. Transparent
  // pixels become 0,0,0 and neither take nor spread error. Opaque ones: with none and truncate
  // the components as given; otherwise each component is shown_level(v) of its chosen level v.
  // How the rows are split across calls does not change the bytes.
  void rows(const unsigned char* rgba, std::uint32_t count, unsigned char* rgb);
  // The same, each pixel's components written over its own, its alpha left as it is.
  void rows_in_place(unsigned char* rgba, std::uint32_t count);

 private:
  template <int stride>
  void tone(const unsigned char* rgba, std::uint32_t count, unsigned char* out);

  std::uint32_t width_ = 0;
  unsigned bits_ = 5;
  tone_settings settings_;
  std::uint32_t row_ = 0;  // rows done since begin(), for the matrix and the serpentine
  // For the diffusion, per component, in sixteenths of a level of 255: what the row above sent
  // each pixel of this row (width * 3 16-bit values), then the error each pixel of this row
  // left (width * 3 values of a byte at 5 bits and more, of two below, with a place at either
  // end).
  byte_buffer error_;
  std::int16_t* sent_ = nullptr;
  void* left_ = nullptr;
};

}  // namespace tinctor

#endif
