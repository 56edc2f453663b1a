// The packing rule and the contract of convert_pixels, through the kernel the library picks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "texel/packing.hpp"

namespace {

// One pixel and the texel it must pack to. Red's top five bits go to bit 11, green's to bit 6,
// blue's to bit 1, and bit 0 is alpha. For 128, 64, 32 the fields are 16, 8 and 4: 0x8000 + 0x0200
// + 0x0008 + 1 = 0x8209.
struct pixel_case {
  std::uint8_t red, green, blue;
  std::uint16_t texel;
};

// Texel values worked out by hand from the bit layout.
constexpr pixel_case pixel_cases[] = {
    {0, 0, 0, 0x0000},       {7, 7, 7, 0x0000},       {1, 2, 3, 0x0000},
    {8, 0, 0, 0x0801},       {0, 8, 0, 0x0041},       {0, 0, 8, 0x0003},
    {7, 7, 8, 0x0003},       {255, 0, 0, 0xF801},     {0, 255, 0, 0x07C1},
    {0, 0, 255, 0x003F},     {128, 64, 32, 0x8209},   {10, 20, 30, 0x0887},
    {248, 248, 248, 0xFFFF}, {255, 255, 255, 0xFFFF},
};

TEST(PackTexel, FollowsTheBitLayout) {
  for (const pixel_case& c : pixel_cases) {
    EXPECT_EQ(texel::pack_texel(c.red, c.green, c.blue), c.texel)
        << "pixel " << int{c.red} << "," << int{c.green} << "," << int{c.blue};
  }
}

// Every texel back to 8 bits: each field's top bits repeated below it, alpha all or nothing,
// and packing the result again gives the texel back wherever the packer can make it.
TEST(UnpackTexel, WidensEveryTexel) {
  // The counter is wider than a texel on purpose: a 16-bit one would wrap to 0 and never reach the
  // limit.
  for (unsigned t = 0; t < 65536; ++t) {
    const texel::rgba c = texel::unpack_texel(static_cast<std::uint16_t>(t));
    const unsigned fields[3] = {(t >> 11) & 31, (t >> 6) & 31, (t >> 1) & 31};
    const std::uint8_t channels[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
      // The upper five bits must be the field itself and the lower three its own top three bits,
      // so field 16 widens to 128 + 4 = 132.
      ASSERT_EQ(channels[i] >> 3, fields[i]) << t;
      ASSERT_EQ(channels[i] & 7, fields[i] >> 2) << t;
    }
    ASSERT_EQ(c.alpha, (t & 1) != 0 ? 255 : 0) << t;
    // The packer makes 0 and every odd texel but 1 (alpha set on all-zero fields).
    const bool packable = t == 0 || ((t & 1) != 0 && t != 1);
    // Other even texels are left out because packing sets alpha as soon as one field is not zero.
    if (packable) {
      ASSERT_EQ(texel::pack_texel(c.red, c.green, c.blue), t) << t;
    }
  }
}

// 0x8209 shows that packing loses detail: it was made from 128, 64, 32 and comes back as 132, 66,
// 33. 0xFFFE shows that the colour survives when alpha is 0.
TEST(UnpackTexel, KnownValues) {
  constexpr struct {
    std::uint16_t texel;
    texel::rgba expected;
  } cases[] = {{0x0000, {0, 0, 0, 0}},         {0xFFFF, {255, 255, 255, 255}},
               {0xF801, {255, 0, 0, 255}},     {0x07C1, {0, 255, 0, 255}},
               {0x003F, {0, 0, 255, 255}},     {0x8209, {132, 66, 33, 255}},
               {0xFFFE, {255, 255, 255, 0}}};
  for (const auto& c : cases) {
    const texel::rgba got = texel::unpack_texel(c.texel);
    EXPECT_EQ(got.red, c.expected.red) << c.texel;
    EXPECT_EQ(got.green, c.expected.green) << c.texel;
    EXPECT_EQ(got.blue, c.expected.blue) << c.texel;
    EXPECT_EQ(got.alpha, c.expected.alpha) << c.texel;
  }
}

TEST(PackTexel, OnlyTheAllZeroTexelIsTransparent) {
  // Samples about 173,000 of the 16.7 million colours. The step is odd, so the low byte still
  // passes through all its values.
  for (unsigned colour = 0; colour < (1u << 24); colour += 97) {
    const auto r = static_cast<std::uint8_t>(colour >> 16), g = static_cast<std::uint8_t>(colour >> 8),
               b = static_cast<std::uint8_t>(colour);
    const std::uint16_t value = texel::pack_texel(r, g, b);
    const bool all_below_eight = r < 8 && g < 8 && b < 8;
    // A channel below 8 has an empty field, so the texel is zero exactly when all three are below
    // 8.
    ASSERT_EQ(value == 0, all_below_eight) << colour;
    ASSERT_EQ(value & 1u, all_below_eight ? 0u : 1u) << colour;
  }
}

TEST(PackTexel, IgnoresTheLowThreeBits) {
  for (unsigned high = 0; high < 32; ++high) {
    for (unsigned low = 1; low < 8; ++low) {
      const auto plain = static_cast<std::uint8_t>(high << 3);
      const auto noisy = static_cast<std::uint8_t>(plain | low);
      EXPECT_EQ(texel::pack_texel(plain, plain, plain), texel::pack_texel(noisy, noisy, noisy));
      // Noise in channels whose field is zero must neither reach the texel nor switch alpha on.
      EXPECT_EQ(texel::pack_texel(plain, 0, 0), texel::pack_texel(noisy, 7, 7));
    }
  }
}

TEST(ConvertPixels, WritesEachTexelHighByteFirst) {
  for (const pixel_case& c : pixel_cases) {
    const unsigned char source[3] = {c.red, c.green, c.blue};
    // The filler byte occurs in none of the expected texels, so a byte left unwritten fails the
    // comparison.
    unsigned char texels[2] = {0xAA, 0xAA};
    texel::convert_pixels(source, texels, 1);
    EXPECT_EQ(texels[0], c.texel >> 8);
    EXPECT_EQ(texels[1], c.texel & 0xFF);
  }
}

// Red and blue pack to the different texels 0xF801 and 0x003F, so swapped pixels or swapped bytes
// would show.
TEST(ConvertPixels, ConvertsARunInOrder) {
  const unsigned char source[] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
  unsigned char texels[4] = {};
  texel::convert_pixels(source, texels, 2);
  EXPECT_EQ((std::array<unsigned char, 4>{texels[0], texels[1], texels[2], texels[3]}),
            (std::array<unsigned char, 4>{0xF8, 0x01, 0x00, 0x3F}));
}

// Guards on both sides of both buffers: nothing outside 3n and 2n bytes may change.
TEST(ConvertPixels, TouchesOnlyItsBytes) {
  constexpr std::size_t guard = 64;
  constexpr unsigned char pattern = 0x5A;
  // Counts of zero and below must write nothing; their buffers consist of the two guards alone. 7
  // and 33 leave a remainder in any block of 2, 4, 8 or 16 pixels.
  for (const std::int32_t count : {-5, -1, 0, 1, 2, 7, 33, 100}) {
    const std::size_t pixels = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::vector<unsigned char> source(guard + 3 * pixels + guard, pattern);
    // 37 is odd, so the bytes repeat only after 256 steps and a misplaced read is likely to show.
    for (std::size_t i = 0; i < 3 * pixels; ++i) source[guard + i] = static_cast<unsigned char>(i * 37);
    const std::vector<unsigned char> source_before = source;
    std::vector<unsigned char> texels(guard + 2 * pixels + guard, pattern);
    texel::convert_pixels(source.data() + guard, texels.data() + guard, count);
    // Comparing the whole vector covers the source's pixels and both of its guards.
    EXPECT_EQ(source, source_before) << count;
    for (std::size_t i = 0; i < guard; ++i) {
      ASSERT_EQ(texels[i], pattern) << "before, count " << count;
      ASSERT_EQ(texels[guard + 2 * pixels + i], pattern) << "after, count " << count;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
      const unsigned char* p = &source[guard + 3 * i];
      // The single-pixel packer is the reference, so a run has to agree with it at each position.
      const std::uint16_t expected = texel::pack_texel(p[0], p[1], p[2]);
      ASSERT_EQ(texels[guard + 2 * i], expected >> 8) << count << " at " << i;
      ASSERT_EQ(texels[guard + 2 * i + 1], expected & 0xFF) << count << " at " << i;
    }
  }
}

}  // namespace
