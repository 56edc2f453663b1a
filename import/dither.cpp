#include "import/dither.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>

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

struct tables {
  std::array<std::uint8_t, 256> nearest{};
  // For each threshold of the matrix and each component: the shown value. Between the levels
  // below and above, the upper one is taken where the component's distance from the lower one,
  // as a fraction of the gap, exceeds the threshold (threshold + 1/2) / 64.
  std::array<std::array<std::uint8_t, 256>, 64> ordered{};
  // For each target in sixteenths, clamped to 0..255: the nearest level, ties to the brighter.
  std::array<std::uint8_t, top + 1> nearest_fine{};
  // The error of a pixel, -max_error..max_error, split into the parts for the next pixel of the
  // row (7/16), and below behind (3/16), below (5/16), below ahead (1/16). Each part is rounded
  // half away from zero and the last takes what is left, so the four add up to the error.
  static constexpr int max_error = 5 * unit;
  std::array<std::array<std::int8_t, 4>, 2 * max_error + 1> parts{};
};

constexpr int divide_rounded(int value, int by) {
  return value >= 0 ? (value + by / 2) / by : -((-value + by / 2) / by);
}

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
  for (int target = 0; target <= top; ++target) {
    const unsigned c = static_cast<unsigned>(target / unit);
    const unsigned v = level_below(c);
    const int low = static_cast<int>(shown_level(v)) * unit;
    const int high = v < 31 ? static_cast<int>(shown_level(v + 1)) * unit : low;
    t.nearest_fine[static_cast<std::size_t>(target)] =
        static_cast<std::uint8_t>(v < 31 && 2 * (target - low) >= high - low ? v + 1 : v);
  }
  for (int e = -tables::max_error; e <= tables::max_error; ++e) {
    const int ahead = divide_rounded(e * 7, unit);
    const int behind = divide_rounded(e * 3, unit);
    const int below = divide_rounded(e * 5, unit);
    auto& p = t.parts[static_cast<std::size_t>(e + tables::max_error)];
    p[0] = static_cast<std::int8_t>(ahead);
    p[1] = static_cast<std::int8_t>(behind);
    p[2] = static_cast<std::int8_t>(below);
    p[3] = static_cast<std::int8_t>(e - ahead - behind - below);
  }
  return t;
}

constexpr tables table = make_tables();
constexpr std::int8_t none_sent[4] = {0, 0, 0, 0};

}  // namespace

bool pixel_toner::begin(std::uint32_t width, const tone_settings& settings) {
  width_ = width;
  settings_ = settings;
  row_ = 0;
  error_.reset();
  if (settings.dither != dither_mode::diffuse || width == 0) return true;
  if (width > SIZE_MAX / 3 / sizeof(std::int16_t)) return false;
  const std::size_t count = std::size_t{3} * width;
  error_.reset(new (std::nothrow) std::int16_t[count]);
  if (!error_) return false;
  for (std::size_t i = 0; i < count; ++i) error_[i] = 0;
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

// One row, left to right on even rows and right to left on odd ones, so that the error does not
// pile up in one direction. Ahead of the pixel the error row holds what the row above sent down,
// behind it what this row sends to the next; the two positions below still open are carried.
void pixel_toner::diffuse_row(const unsigned char* rgba, unsigned char* rgb) {
  const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(width_);
  if (width == 0) return;
  const bool forward = row_ % 2 == 0;
  const std::ptrdiff_t step = forward ? 1 : -1;
  std::int16_t* error = error_.get();
  for (std::ptrdiff_t c = 0; c < 3; ++c) {
    int ahead = 0;    // for the next pixel of this row
    int behind = 0;   // for the pixel below the one behind, complete but for this pixel's share
    int beneath = 0;  // for the pixel below this one, from the one behind
    std::ptrdiff_t x = forward ? 0 : width - 1;
    for (std::ptrdiff_t i = 0; i < width; ++i, x += step) {
      const unsigned char* in = rgba + 4 * x;
      std::int16_t* here = error + 3 * x + c;
      // A transparent pixel leaves what was sent to it, and sends nothing.
      const std::int8_t* p = none_sent;
      if (in[3] == 0) {
        rgb[3 * x + c] = 0;
      } else {
        int target = in[c] * unit + *here + ahead;
        target = target < 0 ? 0 : target > top ? top : target;
        const unsigned shown = shown_level(table.nearest_fine[static_cast<std::size_t>(target)]);
        rgb[3 * x + c] = static_cast<unsigned char>(shown);
        p = table.parts[static_cast<std::size_t>(target - static_cast<int>(shown) * unit + tables::max_error)].data();
      }
      if (i > 0) here[-3 * step] = static_cast<std::int16_t>(behind + p[1]);
      behind = beneath + p[2];
      beneath = p[3];
      ahead = p[0];
    }
    error[3 * (x - step) + c] = static_cast<std::int16_t>(behind);
  }
}

}  // namespace tinctor
