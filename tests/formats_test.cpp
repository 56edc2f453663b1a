// The importer's pixel rules and texel encoders against the plain reference of
// format_reference.cpp, without libpng, so on every build, the cross builds included: rows of
// pixels of every kind of alpha and of dark, grey and pseudo-random colours, in every direct
// format, plain, with the colour key and rounded to the nearest level; the same bytes everywhere.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format_reference.hpp"
#include "import/pixel_rules.hpp"
#include "import/texture_format.hpp"
#include "support/numbers.hpp"

namespace {

using support::numbers;

std::vector<std::array<unsigned, 4>> test_pixels() {
  std::vector<std::array<unsigned, 4>> pixels = {
      {0, 0, 0, 255},     {7, 7, 7, 255},   {8, 8, 8, 255},    {7, 8, 0, 255},  {15, 15, 15, 255},
      {16, 16, 16, 255},  {0, 0, 0, 128},   {200, 10, 10, 127}, {3, 3, 3, 0},    {255, 255, 255, 255},
      {255, 255, 255, 15}, {90, 90, 90, 16}, {90, 90, 90, 17},  {90, 90, 90, 8}, {9, 200, 40, 250},
      {250, 3, 3, 255},   {4, 4, 4, 255},   {36, 36, 36, 255}, {31, 0, 31, 255}, {18, 18, 18, 1},
  };
  numbers random{7};
  while (pixels.size() < 37 * 9) {
    const unsigned alpha = random.below(3) == 0 ? random.below(256) : 255;
    const unsigned top = random.below(2) == 0 ? 24 : 256;
    pixels.push_back({random.below(top), random.below(top), random.below(top), alpha});
  }
  return pixels;
}

TEST(Formats, RulesAndEncodersMatchTheReference) {
  const std::vector<std::array<unsigned, 4>> pixels = test_pixels();
  const std::uint32_t width = 37;  // odd, so that a 4-bit row ends inside a byte
  const std::uint32_t height = static_cast<std::uint32_t>(pixels.size() / width);
  for (const format_reference::format_layout& layout : format_reference::direct_formats) {
    const tinctor::format_facts* format = tinctor::find_format(layout.name);
    ASSERT_NE(format, nullptr) << layout.name;
    for (const bool key : {false, true}) {
      for (const bool nearest : {false, true}) {
        SCOPED_TRACE(std::string(layout.name) + (key ? " key" : "") + (nearest ? " nearest" : ""));
        tinctor::pixel_settings settings;
        settings.texels = true;
        settings.format = format->format;
        settings.rule = key ? tinctor::dark_rule::key : tinctor::dark_rule::raise;
        settings.tone.round = nearest ? tinctor::rounding::nearest : tinctor::rounding::truncate;
        tinctor::pixel_rules rules;
        ASSERT_TRUE(rules.begin(width, settings));
        std::vector<unsigned char> rows;
        for (const auto& p : pixels) rows.insert(rows.end(), p.begin(), p.end());
        // In two pieces, as the decoder hands them on.
        rules.apply(rows.data(), 4);
        rules.apply(rows.data() + 4 * width * 4, height - 4);
        EXPECT_EQ(rules.raised(), 0u) << "texels raise nothing";
        std::vector<unsigned char> texels(4 * pixels.size());
        format->encode(rows.data(), pixels.size(), texels.data());
        std::string got;
        if (format->texel_bits == 4) {
          for (std::size_t i = 0; i < pixels.size(); i += 2) {
            got += static_cast<char>(texels[i] << 4 | (i + 1 < pixels.size() ? texels[i + 1] : 0));
          }
        } else {
          got.assign(texels.begin(), texels.begin() + static_cast<long>(pixels.size() * format->texel_bits / 8));
        }
        const std::string want = format_reference::texels(pixels, layout, key, nearest);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(static_cast<unsigned>(static_cast<unsigned char>(got[i])),
                    static_cast<unsigned>(static_cast<unsigned char>(want[i])))
              << "byte " << i;
        }
      }
    }
  }
}

// The intensity is a grey's grey value exactly, whatever the grey, and the luma weighting of a
// colour: written out for a few.
TEST(Formats, IntensityOfGreyIsItsValue) {
  for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(tinctor::intensity_of(v, v, v), v);
  EXPECT_EQ(tinctor::intensity_of(255, 0, 0), 77u);
  EXPECT_EQ(tinctor::intensity_of(0, 255, 0), 149u);
  EXPECT_EQ(tinctor::intensity_of(0, 0, 255), 29u);
  EXPECT_EQ(tinctor::intensity_of(7, 0, 0), 2u);
}

}  // namespace
