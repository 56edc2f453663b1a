#include "import/dither.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The largest level shown at or below an 8-bit component.
constexpr unsigned level_below(unsigned component) {
  unsigned v = component >> 3;
  if (shown_level(v) > component) --v;
  return v;
}

// What the diffusion does with a target: the level shown, the error left, and the part of it
// for the next pixel of the row.
struct alignas(4) diffusion_step {
  std::uint8_t shown;
  std::int8_t error;
  std::int8_t ahead;
};

// The error of a pixel is split into the parts for the next pixel of the row (1/2), below the
// one behind (1/4) and below (1/4): Sierra's "lite" weights, which measure better than Floyd and
// Steinberg's here (docs/dithering.md), since they keep the error closer to where it arose. The
// first two parts are rounded to the nearest sixteenth, halves upwards, and the last takes what
// is left, so the three add up to the error. The error is raised by a multiple of 16 first, so
// that the arithmetic is unsigned and the division a shift; the loop that uses it is then
// vectorised.
constexpr unsigned raise = 8 * unit;
constexpr int part(int error, unsigned sixteenths) {
  return static_cast<int>(((static_cast<unsigned>(error + static_cast<int>(raise)) * sixteenths + unit / 2) >> 4) -
                          raise / unit * sixteenths);
}
constexpr int ahead_part(int error) { return part(error, 8); }
constexpr int behind_part(int error) { return part(error, 4); }
constexpr int below_part(int error) { return error - ahead_part(error) - behind_part(error); }

// A target is a component plus the error sent to it, which is under 5 levels either way; the
// table covers a margin beyond 0..255 so that its index needs no clamping.
constexpr int margin = 8 * unit;

struct tables {
  std::array<std::uint8_t, 256> nearest{};
  // For each threshold of the matrix and each component: the shown value. Between the levels
  // below and above, the upper one is taken where the component's distance from the lower one,
  // as a fraction of the gap, exceeds the threshold (threshold + 1/2) / 64.
  std::array<std::array<std::uint8_t, 256>, 64> ordered{};
  // For each target in sixteenths, from -margin to top + margin: outside 0..255 it is first
  // clamped, then taken to the nearest level, of two as near the brighter.
  std::array<diffusion_step, top + 2 * margin + 1> diffusion{};
  int most_sent = 0;  // the most error one pixel can receive in all, either way
};

constexpr tables make_tables() {
  tables t;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned v = level_below(c);
    const unsigned low = shown_level(v);
    const unsigned high = v < 31 ? shown_level(v + 1) : low;
    t.nearest[c] = static_cast<std::uint8_t>(v < 31 && 2 * (c - low) >= high - low ? high : low);
    for (unsigned b = 0; b < 64; ++b) {
      const bool up = v < 31 && (c - low) * 128 > (2 * b + 1) * (high - low);
      t.ordered[b][c] = static_cast<std::uint8_t>(up ? high : low);
    }
  }
  int most[3] = {0, 0, 0};
  for (int target = -margin; target <= top + margin; ++target) {
    const int clamped = target < 0 ? 0 : target > top ? top : target;
    const unsigned v = level_below(static_cast<unsigned>(clamped / unit));
    const int low = static_cast<int>(shown_level(v)) * unit;
    const int high = v < 31 ? static_cast<int>(shown_level(v + 1)) * unit : low;
    const unsigned shown = shown_level(v < 31 && 2 * (clamped - low) >= high - low ? v + 1 : v);
    const int error = clamped - static_cast<int>(shown) * unit;
    auto& step = t.diffusion[static_cast<std::size_t>(target + margin)];
    step.shown = static_cast<std::uint8_t>(shown);
    step.error = static_cast<std::int8_t>(error);
    step.ahead = static_cast<std::int8_t>(ahead_part(error));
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

constexpr tables table = make_tables();
static_assert(table.most_sent <= margin, "a target can fall outside the diffusion's table");
const diffusion_step* const diffusion_at = table.diffusion.data() + margin;

// A run of pixels in one direction: each takes what the row above and the pixel behind sent
// it, and leaves its error for the next row. Only the part for the next pixel is carried from
// one pixel to the next; the three components are written out side by side, so that their
// chains of dependent steps overlap.
template <int step>
void diffuse_run(const unsigned char* in, unsigned char* out, const std::int16_t* sent, std::int8_t* left,
                 std::uint32_t count) {
  int ahead_r = 0, ahead_g = 0, ahead_b = 0;
  for (; count > 0; --count, in += 4 * step, out += 3 * step, sent += 3 * step, left += 3 * step) {
    if (in[3] == 0) {
      // A transparent pixel leaves what was sent to it, and sends nothing.
      out[0] = out[1] = out[2] = 0;
      left[0] = left[1] = left[2] = 0;
      ahead_r = ahead_g = ahead_b = 0;
      continue;
    }
    const diffusion_step r = diffusion_at[in[0] * unit + sent[0] + ahead_r];
    const diffusion_step g = diffusion_at[in[1] * unit + sent[1] + ahead_g];
    const diffusion_step b = diffusion_at[in[2] * unit + sent[2] + ahead_b];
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
template <int step>
void send_down(const std::int8_t* left, std::int16_t* sent, std::size_t places) {
  for (std::size_t i = 0; i < places; ++i) {
    const int from_above = left[i];
    const int from_ahead = left[static_cast<std::ptrdiff_t>(i) + 3 * step];
    sent[i] = static_cast<std::int16_t>(below_part(from_above) + behind_part(from_ahead));
  }
}

}  // namespace

unsigned ordered_threshold(std::uint32_t x, std::uint32_t y) { return bayer[y % 8][x % 8]; }

bool pixel_toner::begin(std::uint32_t width, const tone_settings& settings) {
  width_ = width;
  settings_ = settings;
  row_ = 0;
  error_.release();
  sent_ = nullptr;
  left_ = nullptr;
  if (settings.dither != dither_mode::diffuse || width == 0) return true;
  // Where a size_t is 32 bits, the widest rows cannot be held.
  if (std::uint64_t{width} + 2 > SIZE_MAX / 9) return false;
  const std::size_t places = std::size_t{3} * width;
  const std::size_t size = places * sizeof(std::int16_t) + places + 6;
  if (!error_.obtain(size)) return false;
  // Page-aligned, so the 16-bit values come first.
  std::memset(error_.data(), 0, size);
  sent_ = reinterpret_cast<std::int16_t*>(error_.data());
  // With a place just outside either end, which stays 0.
  left_ = reinterpret_cast<std::int8_t*>(error_.data() + places * sizeof(std::int16_t)) + 3;
  return true;
}

void pixel_toner::rows(const unsigned char* rgba, std::uint32_t count, unsigned char* rgb) {
  const std::size_t width = width_;
  for (std::uint32_t r = 0; r < count; ++r, ++row_, rgba += 4 * width, rgb += 3 * width) {
    if (settings_.dither == dither_mode::diffuse) {
      diffuse_row(rgba, rgb);
      continue;
    }
    const auto& thresholds = bayer[row_ % 8];
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned char* in = rgba + 4 * x;
      unsigned char* out = rgb + 3 * x;
      if (in[3] == 0) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      if (settings_.dither == dither_mode::ordered) {
        const auto& shown = table.ordered[thresholds[x % 8]];
        for (int c = 0; c < 3; ++c) out[c] = shown[in[c]];
      } else if (settings_.round == rounding::nearest) {
        for (int c = 0; c < 3; ++c) out[c] = table.nearest[in[c]];
      } else {
        for (int c = 0; c < 3; ++c) out[c] = in[c];
      }
    }
  }
}

// Left to right on even rows and right to left on odd ones, so that the error does not pile up
// in one direction.
void pixel_toner::diffuse_row(const unsigned char* rgba, unsigned char* rgb) {
  if (width_ == 0) return;
  const std::size_t places = std::size_t{3} * width_;
  std::int16_t* const sent = sent_;
  std::int8_t* const left = left_;
  const std::size_t last = std::size_t{width_} - 1;
  if (row_ % 2 == 0) {
    diffuse_run<1>(rgba, rgb, sent, left, width_);
    send_down<1>(left, sent, places);
  } else {
    diffuse_run<-1>(rgba + 4 * last, rgb + 3 * last, sent + 3 * last, left + 3 * last, width_);
    send_down<-1>(left, sent, places);
  }
}

}  // namespace tinctor
