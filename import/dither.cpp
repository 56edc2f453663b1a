#include "import/dither.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tinctor {

namespace {

// The error arithmetic works in sixteenths of a level of 255, so that the diffusion's weights
// divide it with little loss, and only in integers, so that every platform writes the same bytes.
constexpr int unit = 16;
constexpr int top = 255 * unit;

// Bayer's 8 x 8 matrix: each 2 x 2 step places the next threshold as far as possible from those
// before it, so the pattern's energy sits at the highest frequencies the eye blurs away.
constexpr std::array<std::array<std::uint8_t, 8>, 8> bayer = {{
    {{0, 32, 8, 40, 2, 34, 10, 42}},
    {{48, 16, 56, 24, 50, 18, 58, 26}},
    {{12, 44, 4, 36, 14, 46, 6, 38}},
    {{60, 28, 52, 20, 62, 30, 54, 22}},
    {{3, 35, 11, 43, 1, 33, 9, 41}},
    {{51, 19, 59, 27, 49, 17, 57, 25}},
    {{15, 47, 7, 39, 13, 45, 5, 37}},
    {{63, 31, 55, 23, 61, 29, 53, 21}},
}};

// The largest level of `bits` bits shown at or below an 8-bit component.
constexpr unsigned level_below(unsigned component, unsigned bits) {
  unsigned v = component >> (8 - bits);
  if (shown_level(v, bits) > component) --v;
  return v;
}

// The error of a pixel is split into the parts for the next pixel of the row (1/2), below the
// one behind (1/4) and below (1/4): Sierra's "lite" weights, which measure better than Floyd and
// Steinberg's here (docs/dithering.md), since they keep the error closer to where it arose. The
// first two parts are rounded to the nearest sixteenth, halves upwards, and the last takes what
// is left, so the three add up to the error. The error is raised by a multiple of 16 first
// (more than any error), so that the arithmetic is unsigned and the division a shift; the loop
// that uses it is then vectorised.
constexpr unsigned raise = 24 * unit;
constexpr int part(int error, unsigned sixteenths) {
  return static_cast<int>(((static_cast<unsigned>(error + static_cast<int>(raise)) * sixteenths + unit / 2) >> 4) -
                          raise / unit * sixteenths);
}
constexpr int ahead_part(int error) { return part(error, 8); }
constexpr int behind_part(int error) { return part(error, 4); }
constexpr int below_part(int error) { return error - ahead_part(error) - behind_part(error); }

// What the diffusion does with a target: the level shown, the error left, and the part of it
// for the next pixel of the row. At 5 bits and more an error fits a byte (half a gap of 9 is 72
// sixteenths); below, the gaps are 17 and more, and it takes two.
template <unsigned bits>
using error_type = std::conditional_t<(bits >= 5), std::int8_t, std::int16_t>;

template <unsigned bits>
struct alignas(2 * sizeof(error_type<bits>)) diffusion_step {
  std::uint8_t shown;
  error_type<bits> error;
  error_type<bits> ahead;
};

// A target is a component plus the error sent to it, which is under a gap and a half either
// way; the table covers a margin beyond 0..255 so that its index needs no clamping.
template <unsigned bits>
constexpr int margin = bits >= 5 ? 8 * unit : 24 * unit;

template <unsigned bits>
struct tables {
  std::array<std::uint8_t, 256> nearest{};
  // For each threshold of the matrix and each component: the shown value. Between the levels
  // below and above, the upper one is taken where the component's distance from the lower one,
  // as a fraction of the gap, exceeds the threshold (threshold + 1/2) / 64.
  std::array<std::array<std::uint8_t, 256>, 64> ordered{};
  // For each target in sixteenths, from -margin to top + margin: outside 0..255 it is first
  // clamped, then taken to the nearest level, of two as near the brighter.
  std::array<diffusion_step<bits>, top + 2 * margin<bits> + 1> diffusion{};
  int most_sent = 0;  // the most error one pixel can receive in all, either way
};

template <unsigned bits>
constexpr tables<bits> make_tables() {
  constexpr unsigned last = (1u << bits) - 1;
  tables<bits> t;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned v = level_below(c, bits);
    const unsigned low = shown_level(v, bits);
    const unsigned high = v < last ? shown_level(v + 1, bits) : low;
    t.nearest[c] = static_cast<std::uint8_t>(v < last && 2 * (c - low) >= high - low ? high : low);
    for (unsigned b = 0; b < 64; ++b) {
      const bool up = v < last && (c - low) * 128 > (2 * b + 1) * (high - low);
      t.ordered[b][c] = static_cast<std::uint8_t>(up ? high : low);
    }
  }
  int most[3] = {0, 0, 0};
  for (int target = -margin<bits>; target <= top + margin<bits>; ++target) {
    const int clamped = target < 0 ? 0 : target > top ? top : target;
    const unsigned v = level_below(static_cast<unsigned>(clamped / unit), bits);
    const int low = static_cast<int>(shown_level(v, bits)) * unit;
    const int high = v < last ? static_cast<int>(shown_level(v + 1, bits)) * unit : low;
    const unsigned shown = shown_level(v < last && 2 * (clamped - low) >= high - low ? v + 1 : v, bits);
    const int error = clamped - static_cast<int>(shown) * unit;
    auto& step = t.diffusion[static_cast<std::size_t>(target + margin<bits>)];
    step.shown = static_cast<std::uint8_t>(shown);
    step.error = static_cast<error_type<bits>>(error);
    step.ahead = static_cast<error_type<bits>>(ahead_part(error));
    const int parts[3] = {ahead_part(error), behind_part(error), below_part(error)};
    for (int i = 0; i < 3; ++i) {
      const int size = parts[i] < 0 ? -parts[i] : parts[i];
      if (size > most[i]) most[i] = size;
    }
  }
  // A pixel receives one part of each kind, from three different pixels.
  t.most_sent = most[0] + most[1] + most[2];
  return t;
}

// The depths the texture formats have below 8 bits a component; at 8 nothing is toned.
constexpr tables<5> table5 = make_tables<5>();
constexpr tables<4> table4 = make_tables<4>();
constexpr tables<3> table3 = make_tables<3>();
static_assert(table5.most_sent <= margin<5> && table4.most_sent <= margin<4> && table3.most_sent <= margin<3>,
              "a target can fall outside the diffusion's table");
static_assert(static_cast<int>(raise) >= margin<3>, "an error can fall below the raise");

template <unsigned bits>
constexpr const tables<bits>& table_of() {
  if constexpr (bits == 5) {
    return table5;
  } else if constexpr (bits == 4) {
    return table4;
  } else {
    return table3;
  }
}

// A run of pixels in one direction: each takes what the row above and the pixel behind sent
// it, and leaves its error for the next row. Only the part for the next pixel is carried from
// one pixel to the next; the three components are written out side by side, so that their
// chains of dependent steps overlap. `stride` is the bytes from one pixel's output to the
// next's (3, or 4 in place).
template <unsigned bits, int step, int stride>
void diffuse_run(const unsigned char* in, unsigned char* out, const std::int16_t* sent, error_type<bits>* left,
                 std::uint32_t count) {
  const diffusion_step<bits>* const diffusion_at = table_of<bits>().diffusion.data() + margin<bits>;
  int ahead_r = 0, ahead_g = 0, ahead_b = 0;
  for (; count > 0; --count, in += 4 * step, out += stride * step, sent += 3 * step, left += 3 * step) {
    if (in[3] == 0) {
      // A transparent pixel leaves what was sent to it, and sends nothing.
      out[0] = out[1] = out[2] = 0;
      left[0] = left[1] = left[2] = 0;
      ahead_r = ahead_g = ahead_b = 0;
      continue;
    }
    const diffusion_step<bits> r = diffusion_at[in[0] * unit + sent[0] + ahead_r];
    const diffusion_step<bits> g = diffusion_at[in[1] * unit + sent[1] + ahead_g];
    const diffusion_step<bits> b = diffusion_at[in[2] * unit + sent[2] + ahead_b];
    ahead_r = r.ahead;
    ahead_g = g.ahead;
    ahead_b = b.ahead;
    left[0] = r.error;
    left[1] = g.error;
    left[2] = b.error;
    out[0] = r.shown;
    out[1] = g.shown;
    out[2] = b.shown;
  }
}

// What each place of the next row receives from the errors this row left, `step` its direction:
// the part below from the pixel above it, the part behind from the one ahead of that. The place
// just outside the row holds no error.
template <int step, typename error>
void send_down(const error* left, std::int16_t* sent, std::size_t places) {
  for (std::size_t i = 0; i < places; ++i) {
    const int from_above = left[i];
    const int from_ahead = left[static_cast<std::ptrdiff_t>(i) + 3 * step];
    sent[i] = static_cast<std::int16_t>(below_part(from_above) + behind_part(from_ahead));
  }
}

// Left to right on even rows and right to left on odd ones, so that the error does not pile up
// in one direction.
template <unsigned bits, int stride>
void diffuse_row(const unsigned char* rgba, unsigned char* out, std::uint32_t width, std::uint32_t row,
                 std::int16_t* sent, void* left_places) {
  if (width == 0) return;
  auto* const left = static_cast<error_type<bits>*>(left_places);
  const std::size_t places = std::size_t{3} * width;
  const std::size_t last = std::size_t{width} - 1;
  if (row % 2 == 0) {
    diffuse_run<bits, 1, stride>(rgba, out, sent, left, width);
    send_down<1>(left, sent, places);
  } else {
    diffuse_run<bits, -1, stride>(rgba + 4 * last, out + stride * last, sent + 3 * last, left + 3 * last, width);
    send_down<-1>(left, sent, places);
  }
}

template <unsigned bits>
const std::array<std::uint8_t, 256>& nearest_of() {
  return table_of<bits>().nearest;
}

template <unsigned bits>
const std::array<std::uint8_t, 256>& ordered_of(unsigned threshold) {
  return table_of<bits>().ordered[threshold];
}

}  // namespace

unsigned ordered_threshold(std::uint32_t x, std::uint32_t y) { return bayer[y % 8][x % 8]; }

unsigned nearest_shown(unsigned value, unsigned bits) {
  switch (bits) {
    case 3: return table3.nearest[value & 255u];
    case 4: return table4.nearest[value & 255u];
    case 5: return table5.nearest[value & 255u];
    default: {
      // Few levels: found by search, the brighter of two as near.
      unsigned best = 0;
      for (unsigned v = 1; v < 1u << bits; ++v) {
        const int d = static_cast<int>(shown_level(v, bits)) - static_cast<int>(value);
        const int e = static_cast<int>(shown_level(best, bits)) - static_cast<int>(value);
        if ((d < 0 ? -d : d) <= (e < 0 ? -e : e)) best = v;
      }
      return shown_level(best, bits);
    }
  }
}

std::uint64_t pixel_toner::memory_per_pixel(const tone_settings& settings, unsigned bits) {
  if (settings.dither != dither_mode::diffuse || bits >= 8) return 0;
  return 3 * sizeof(std::int16_t) + 3 * (bits >= 5 ? 1 : 2);
}

bool pixel_toner::begin(std::uint32_t width, const tone_settings& settings, unsigned bits) {
  width_ = width;
  bits_ = bits;
  settings_ = settings;
  row_ = 0;
  error_.release();
  sent_ = nullptr;
  left_ = nullptr;
  if (bits != 3 && bits != 4 && bits != 5) {
    // Nothing to choose at 8 bits; any other depth is none the toner knows.
    bits_ = 8;
    return true;
  }
  if (settings.dither != dither_mode::diffuse || width == 0) return true;
  const std::size_t error_size = bits >= 5 ? 1 : 2;
  // Where a size_t is 32 bits, the widest rows cannot be held.
  if (std::uint64_t{width} + 2 > SIZE_MAX / 12) return false;
  const std::size_t places = std::size_t{3} * width;
  const std::size_t size = places * sizeof(std::int16_t) + (places + 6) * error_size;
  if (!error_.obtain(size)) return false;
  // Page-aligned, so the 16-bit values come first, and the errors after them are aligned too.
  std::memset(error_.data(), 0, size);
  sent_ = reinterpret_cast<std::int16_t*>(error_.data());
  // With a place just outside either end, which stays 0.
  left_ = error_.data() + places * sizeof(std::int16_t) + 3 * error_size;
  return true;
}

template <int stride>
void pixel_toner::tone(const unsigned char* rgba, std::uint32_t count, unsigned char* out) {
  const std::size_t width = width_;
  for (std::uint32_t r = 0; r < count; ++r, ++row_, rgba += 4 * width, out += stride * width) {
    if (settings_.dither == dither_mode::diffuse && bits_ < 8) {
      switch (bits_) {
        case 3: diffuse_row<3, stride>(rgba, out, width_, row_, sent_, left_); break;
        case 4: diffuse_row<4, stride>(rgba, out, width_, row_, sent_, left_); break;
        default: diffuse_row<5, stride>(rgba, out, width_, row_, sent_, left_); break;
      }
      continue;
    }
    const auto& thresholds = bayer[row_ % 8];
    const bool chosen = bits_ < 8 && (settings_.dither == dither_mode::ordered || settings_.round == rounding::nearest);
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned char* in = rgba + 4 * x;
      unsigned char* o = out + stride * x;
      if (in[3] == 0) {
        o[0] = o[1] = o[2] = 0;
        continue;
      }
      if (!chosen) {
        for (int c = 0; c < 3; ++c) o[c] = in[c];
        continue;
      }
      const std::array<std::uint8_t, 256>* shown = nullptr;
      if (settings_.dither == dither_mode::ordered) {
        const unsigned threshold = thresholds[x % 8];
        shown = bits_ == 3 ? &ordered_of<3>(threshold) : bits_ == 4 ? &ordered_of<4>(threshold) : &ordered_of<5>(threshold);
      } else {
        shown = bits_ == 3 ? &nearest_of<3>() : bits_ == 4 ? &nearest_of<4>() : &nearest_of<5>();
      }
      for (int c = 0; c < 3; ++c) o[c] = (*shown)[in[c]];
    }
  }
}

void pixel_toner::rows(const unsigned char* rgba, std::uint32_t count, unsigned char* rgb) { tone<3>(rgba, count, rgb); }

void pixel_toner::rows_in_place(unsigned char* rgba, std::uint32_t count) { tone<4>(rgba, count, rgba); }

}  // namespace tinctor
