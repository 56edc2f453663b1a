// Byte-shuffle tables shared by the x86 kernels, which all work on 128-bit lanes of eight
// pixels: A holds the lane's 24 input bytes 0-15, B holds bytes 8-23. Pixels 0-4 come from
// A, pixels 5-7 from B; -1 (high bit set) makes a shuffle write zero.
#ifndef TINCTOR_TEXEL_LANE_MASKS_HPP
#define TINCTOR_TEXEL_LANE_MASKS_HPP

#include <array>
#include <cstddef>
#include <cstdint>

namespace texel::detail::lanes {

using mask = std::array<std::int8_t, 16>;

// Which byte of a pixel feeds each half of a 16-bit word: red, green or blue, or nothing.
enum : int { none = -1, red = 0, green = 1, blue = 2 };

constexpr mask gather(int low_component, int high_component, bool from_b) {
  mask m{};
  for (std::size_t i = 0; i < 8; ++i) {
    const bool mine = from_b ? i >= 5 : i < 5;
    const int base = 3 * static_cast<int>(i) - (from_b ? 8 : 0);
    m[2 * i] = static_cast<std::int8_t>(mine && low_component != none ? base + low_component : -1);
    m[2 * i + 1] =
        static_cast<std::int8_t>(mine && high_component != none ? base + high_component : -1);
  }
  return m;
}

// Words of blue (low byte) and green (high byte), for the multiply-add that places both.
alignas(16) inline constexpr mask blue_green_a = gather(blue, green, false);
alignas(16) inline constexpr mask blue_green_b = gather(blue, green, true);
// Words of red in the high byte: already in its final place once its low bits are masked.
alignas(16) inline constexpr mask red_a = gather(none, red, false);
alignas(16) inline constexpr mask red_b = gather(none, red, true);

constexpr mask swap_bytes() {
  mask m{};
  for (std::size_t i = 0; i < 16; ++i) m[i] = static_cast<std::int8_t>(i ^ 1u);
  return m;
}

// Turns each native 16-bit texel into high byte first.
alignas(16) inline constexpr mask high_byte_first = swap_bytes();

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
