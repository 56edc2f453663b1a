// What happens to decoded pixels before they are encoded, the same whatever the input format:
// the alpha rule, the intensity of the intensity formats, the toner (dither.hpp) and the dark
// rule, in that order, on rows of red, green, blue and alpha changed in place. What comes out
// is what texel_encoders.hpp takes, and for TINCTOR's 24-bit source its red, green and blue.
#ifndef TINCTOR_IMPORT_PIXEL_RULES_HPP
#define TINCTOR_IMPORT_PIXEL_RULES_HPP

#include <cstdint>

#include "import/dither.hpp"
#include "import/texture_format.hpp"

namespace tinctor {

// What happens to an opaque pixel whose three components are all below 8 once toned. Only the
// pixels decide, never how the picture is stored.
enum class dark_rule {
  raise,  // TINCTOR's 24-bit source: raised to 8,8,8, the darkest grey that stays opaque
          // (TINCTOR would make it the transparent texel); in a texture format: kept, since
          // the texel says opaque itself
  key,    // it becomes transparent, as black in a colour-keyed picture
};

struct pixel_settings {
  dark_rule rule = dark_rule::raise;
  tone_settings tone;  // the dither and the rounding to the console's levels
  bool texels = false;  // a texture format; false: TINCTOR's 24-bit source
  texture_format format = texture_format::rgba16;
};

// Alpha: where the output has one bit of it (TINCTOR's source, rgba16, ia4, the colour-indexed
// formats) or none (i8, i4), a pixel is opaque from 128 up; otherwise alpha keeps the format's
// top bits (or the nearest of its levels, with --round=nearest; it is not dithered). A pixel
// whose alpha comes to 0 is the transparent texel, all zero (in TINCTOR's source 0,0,0).
// The colour components then go to the format's levels by the toner; an intensity format's
// intensity is worked out first (intensity_of) and toned as one component.
class pixel_rules {
 public:
  // What begin() sets aside for each pixel of a row.
  static std::uint64_t memory_per_pixel(const pixel_settings& settings);
  // False when the memory cannot be had.
  bool begin(std::uint32_t width, const pixel_settings& settings);
  // `count` whole rows of 4 * width bytes, top to bottom across calls.
  void apply(unsigned char* rgba, std::uint32_t count);
  std::uint64_t raised() const { return raised_; }  // dark opaque pixels raised to 8,8,8
  std::uint64_t keyed() const { return keyed_; }    // dark opaque pixels made transparent

 private:
  std::uint32_t width_ = 0;
  pixel_settings settings_;
  unsigned colour_bits_ = 5;
  unsigned alpha_bits_ = 1;
  bool intensity_ = false;
  bool toned_ = false;
  bool truncated_ = false;      // a texture format's top bits, as their shown values
  unsigned char top_bits_[256];
  pixel_toner toner_;
  std::uint64_t raised_ = 0;
  std::uint64_t keyed_ = 0;
};

}  // namespace tinctor

#endif
