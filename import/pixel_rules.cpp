#include "import/pixel_rules.hpp"

#include <cstddef>

namespace tinctor {

namespace {

// TINCTOR's 24-bit source is read as the 16-bit texels are.
const format_facts& output_of(const pixel_settings& settings) {
  return facts_of(settings.texels ? settings.format : texture_format::rgba16);
}

unsigned colour_bits_of(const pixel_settings& settings) { return output_of(settings).colour_bits; }

}  // namespace

std::uint64_t pixel_rules::memory_per_pixel(const pixel_settings& settings) {
  const unsigned bits = colour_bits_of(settings);
  if (bits != 0) return pixel_toner::memory_per_pixel(settings.tone, bits);
  // The palette mapper's row of indices after the rules, and its diffusion's two rows of error,
  // three 32-bit values a pixel each.
  return 1 + (settings.tone.dither == dither_mode::diffuse ? 2 * 3 * 4 : 0);
}

bool pixel_rules::begin(std::uint32_t width, const pixel_settings& settings) {
  const format_facts& format = output_of(settings);
  width_ = width;
  settings_ = settings;
  colour_bits_ = format.colour_bits;
  alpha_bits_ = format.alpha_bits;
  intensity_ = format.intensity;
  raised_ = 0;
  keyed_ = 0;
  // As given and truncated, the components need no toner; the colour-indexed formats' levels
  // are the palette's, chosen after.
  toned_ = colour_bits_ != 0 && colour_bits_ < 8 &&
           (settings.tone.dither != dither_mode::none || settings.tone.round != rounding::truncate);
  // Untoned, a texture's components are still judged dark by what the console shows of them
  // for the colour key; at 5 bits and more that is the same as their being below 8.
  truncated_ = settings.texels && settings.rule == dark_rule::key && !toned_ && colour_bits_ != 0 && colour_bits_ < 5;
  for (unsigned c = 0; c < 256; ++c) {
    top_bits_[c] = static_cast<unsigned char>(truncated_ ? shown_level(c >> (8 - colour_bits_), colour_bits_) : c);
  }
  return !toned_ || toner_.begin(width, settings.tone, colour_bits_);
}

void pixel_rules::apply(unsigned char* rgba, std::uint32_t count) {
  const std::size_t pixels = std::size_t{width_} * count;
  const bool key = settings_.rule == dark_rule::key;
  // Darkness is judged on what the console will show (below 8 in all three), after the toner.
  // The texels need it only for the colour key: black is a colour there.
  const bool judged = key || !settings_.texels;
  const auto dark = [&](unsigned char* p) {
    if (key) {
      ++keyed_;
      // TINCTOR makes the transparent texel of the source's dark pixels as they are.
      if (settings_.texels) p[0] = p[1] = p[2] = p[3] = 0;
    } else {
      p[0] = p[1] = p[2] = 8;
      ++raised_;
    }
  };
  if (alpha_bits_ <= 1 && !intensity_ && !truncated_) {
    // The common case, in one pass where nothing is toned.
    const bool judged_here = judged && !toned_;
    for (std::size_t i = 0; i < pixels; ++i) {
      unsigned char* p = rgba + 4 * i;
      if (p[3] < 128) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      p[3] = 255;
      if (judged_here && p[0] < 8 && p[1] < 8 && p[2] < 8) dark(p);
    }
    if (!toned_) return;
  } else {
    const bool nearest = settings_.tone.round == rounding::nearest;
    for (std::size_t i = 0; i < pixels; ++i) {
      unsigned char* p = rgba + 4 * i;
      unsigned alpha = p[3];
      if (alpha_bits_ <= 1) {
        alpha = alpha >= 128 ? 255 : 0;
      } else if (alpha_bits_ < 8) {
        alpha = nearest ? nearest_shown(alpha, alpha_bits_) : shown_level(alpha >> (8 - alpha_bits_), alpha_bits_);
      }
      if (alpha == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      p[3] = static_cast<unsigned char>(alpha);
      if (intensity_) p[0] = p[1] = p[2] = static_cast<unsigned char>(intensity_of(p[0], p[1], p[2]));
      if (truncated_) {
        p[0] = top_bits_[p[0]];
        p[1] = top_bits_[p[1]];
        p[2] = top_bits_[p[2]];
      }
    }
  }
  if (toned_) toner_.rows_in_place(rgba, count);
  if (!judged) return;
  for (std::size_t i = 0; i < pixels; ++i) {
    unsigned char* p = rgba + 4 * i;
    if (p[3] != 0 && p[0] < 8 && p[1] < 8 && p[2] < 8) dark(p);
  }
}

}  // namespace tinctor
