// Byte-shuffle tables shared by the x86 kernels, which all work on 128-bit lanes of eight
// pixels (24 input bytes). A lane sees those bytes through two 16-byte windows of input, a
// and b; each byte is taken from a where a holds it, else from b. -1 (high bit set) makes a
// shuffle write zero.
#ifndef TINCTOR_TEXEL_LANE_MASKS_HPP
#define TINCTOR_TEXEL_LANE_MASKS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

namespace texel::detail::lanes {

using mask = std::array<std::int8_t, 16>;

// Which byte of a pixel feeds each half of a 16-bit word: red, green or blue, or nothing.
enum : int { none = -1, red = 0, green = 1, blue = 2 };

// The two windows a lane reads its bytes through.
enum class window { a, b };

// The table for window `from` of a lane whose windows start `a_start` and `b_start` bytes
// after the lane's first pixel.
constexpr mask gather(int low_component, int high_component, int a_start, int b_start,
                      window from) {
  mask m{};
  for (std::size_t i = 0; i < 16; ++i) {
    const int component = i % 2 == 0 ? low_component : high_component;
    const int byte = 3 * static_cast<int>(i / 2) + component;
    const bool in_a = byte >= a_start && byte < a_start + 16;
    const bool in_b = byte >= b_start && byte < b_start + 16;
    int index = -1;
    if (component != none && from == window::a && in_a) index = byte - a_start;
    if (component != none && from == window::b && !in_a && in_b) index = byte - b_start;
    m[i] = static_cast<std::int8_t>(index);
  }
  return m;
}

// The lane layout of the 128-bit and 512-bit kernels: a holds bytes 0-15, b bytes 8-23.
constexpr int a_start = 0;
constexpr int b_start = 8;

// Words of blue (low byte) and green (high byte), for the multiply-add that places both.
alignas(16) inline constexpr mask blue_green_a = gather(blue, green, a_start, b_start, window::a);
alignas(16) inline constexpr mask blue_green_b = gather(blue, green, a_start, b_start, window::b);
// Words of red in the high byte: already in its final place once its low bits are masked.
alignas(16) inline constexpr mask red_a = gather(none, red, a_start, b_start, window::a);
alignas(16) inline constexpr mask red_b = gather(none, red, a_start, b_start, window::b);

constexpr mask swap_bytes() {
  mask m{};
  for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<std::int8_t>(i ^ 1u);
  return m;
}

// Turns each native 16-bit texel into high byte first.
alignas(16) inline constexpr mask high_byte_first = swap_bytes();

// Two lanes' tables side by side, for a 256-bit register.
using double_mask = std::array<std::int8_t, 32>;

constexpr double_mask two_lanes(const mask& low, const mask& high) {
  double_mask d{};
  for (std::size_t i = 0; i < 16; ++i) {
    d[i] = low[i];
    d[16 + i] = high[i];
  }
  return d;
}

// A 16-byte table repeated across a 512-bit register.
using wide_mask = std::array<std::int8_t, 64>;

constexpr wide_mask four_lanes(const mask& m) {
  wide_mask w{};
  for (std::size_t i = 0; i < 64; ++i) w[i] = m[i % 16];
  return w;
}

// Multiply-add weights: blue' * 1 + green' * 32 is four times (green' << 3 | blue' >> 2),
// with blue' and green' the components with their low three bits cleared.
constexpr std::int8_t blue_weight = 1;
constexpr std::int8_t green_weight = 32;

}  // namespace texel::detail::lanes

#endif
