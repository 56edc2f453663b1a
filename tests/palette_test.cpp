// The palettes against what the importer's rgba16 output would give (each component's top five
// bits, bit 0 set where opaque, the transparent texel 0), computed plainly here: exact where the
// colours fit, one transparent entry, opaque black kept, the same bytes however the rows come,
// the dithers keeping a gradient's mean, one palette shared by two pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "palette/palette.hpp"
#include "support/numbers.hpp"

namespace {

using tinctor::dither_mode;
using tinctor::rounding;
using tinctor::palette::choose_palette;
using tinctor::palette::colour_census;
using tinctor::palette::palette_mapper;
using tinctor::palette::texel_palette;

struct picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<unsigned char> rgba;
  unsigned char* at(std::uint32_t x, std::uint32_t y) { return &rgba[4 * (std::size_t{y} * width + x)]; }
};

using support::numbers;

unsigned shown(unsigned level) { return level * 8 + level / 4; }

// A component's level: its top five bits, or the level shown nearest to it (of two as near, the
// brighter), found by search.
unsigned level_of(unsigned component, rounding round) {
  if (round == rounding::truncate) return component / 8;
  unsigned best = 0;
  for (unsigned v = 1; v < 32; ++v) {
    if (std::abs(static_cast<int>(shown(v)) - static_cast<int>(component)) <=
        std::abs(static_cast<int>(shown(best)) - static_cast<int>(component))) {
      best = v;
    }
  }
  return best;
}

// The rgba16 texel of a pixel, written from the format's rule.
std::uint16_t texel_of(const unsigned char* p, rounding round = rounding::truncate) {
  if (p[3] == 0) return 0;
  return static_cast<std::uint16_t>(level_of(p[0], round) * 2048 + level_of(p[1], round) * 64 +
                                    level_of(p[2], round) * 2 + 1);
}

// A picture whose pixels are drawn from `colours` distinct texels, each pixel's components
// anywhere that rounds to their levels, with about `transparent_percent` of the pixels
// transparent.
picture from_texels(std::uint32_t width, std::uint32_t height, unsigned colours, unsigned transparent_percent,
                    std::uint64_t seed, rounding round = rounding::truncate) {
  numbers random{seed};
  std::set<unsigned> levels;
  while (levels.size() < colours) levels.insert(random.below(32768));
  const std::vector<unsigned> chosen(levels.begin(), levels.end());
  picture p{width, height, std::vector<unsigned char>(std::size_t{4} * width * height)};
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    unsigned char* px = &p.rgba[4 * i];
    // Every colour at least once, where the picture is large enough.
    const unsigned level = chosen[i < chosen.size() ? i : random.below(colours)];
    const unsigned own[3] = {level >> 10, level >> 5 & 31, level & 31};
    for (unsigned c = 0; c < 3; ++c) {
      // Within 3 of a shown value, which is 8 or 9 from the next, is nearest to it.
      const int nearby = static_cast<int>(shown(own[c])) + static_cast<int>(random.below(7)) - 3;
      px[c] = static_cast<unsigned char>(round == rounding::truncate ? static_cast<int>(own[c] * 8 + random.below(8))
                                                                      : std::min(255, std::max(0, nearby)));
    }
    px[3] = i >= chosen.size() && random.below(100) < transparent_percent ? 0 : 255;
  }
  return p;
}

// Smooth colour and noise: far more colours than any palette holds.
picture many_colours(std::uint32_t width, std::uint32_t height, unsigned transparent_percent, std::uint64_t seed) {
  numbers random{seed};
  picture p{width, height, std::vector<unsigned char>(std::size_t{4} * width * height)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      unsigned char* px = p.at(x, y);
      px[0] = static_cast<unsigned char>((x * 255 / width + random.below(24)) % 256);
      px[1] = static_cast<unsigned char>((y * 255 / height + random.below(24)) % 256);
      px[2] = static_cast<unsigned char>(((x + y) * 127 / (width + height) + random.below(64)) % 256);
      px[3] = random.below(100) < transparent_percent ? 0 : 255;
    }
  }
  return p;
}

bool chosen_for(const std::vector<const picture*>& pictures, unsigned most_entries, texel_palette& palette,
                rounding round = rounding::truncate) {
  auto census = std::make_unique<colour_census>(round);
  for (const picture* p : pictures) census->add_rows(p->rgba.data(), p->width, p->height);
  return choose_palette(*census, most_entries, palette);
}

// The indices of a picture, handed to the mapper `rows_a_call` rows at a time.
std::vector<unsigned char> mapped(const picture& p, const texel_palette& palette, dither_mode dither,
                                  std::uint32_t rows_a_call = 0) {
  palette_mapper mapper;
  if (!mapper.begin(p.width, palette, dither)) return {};
  std::vector<unsigned char> indices(std::size_t{p.width} * p.height);
  if (rows_a_call == 0) rows_a_call = p.height;
  for (std::uint32_t y = 0; y < p.height; y += rows_a_call) {
    const std::uint32_t count = std::min(rows_a_call, p.height - y);
    mapper.rows(&p.rgba[4 * std::size_t{y} * p.width], count, &indices[std::size_t{y} * p.width]);
  }
  return indices;
}

const dither_mode every_dither[] = {dither_mode::none, dither_mode::ordered, dither_mode::diffuse};

std::vector<std::uint16_t> entries_of(const texel_palette& palette) {
  return std::vector<std::uint16_t>(palette.entries, palette.entries + palette.count);
}

// Where the texels fit (by truncation, the importer's default, or by the nearest level), the
// palette is exactly them (the transparent one first, the others in order) and each pixel maps
// to its own texel without dither; one more than fits, and the palette has no more entries than
// allowed.
TEST(Palette, ExactWhereTheTexelsFit) {
  struct row {
    unsigned most_entries;
    unsigned colours;
    unsigned transparent_percent;
    rounding round;
  };
  constexpr rounding truncate = rounding::truncate;
  constexpr rounding nearest = rounding::nearest;
  const row rows[] = {{16, 1, 0, truncate},    {16, 5, 20, truncate},   {16, 16, 0, truncate},
                      {16, 15, 10, truncate},  {256, 200, 0, truncate}, {256, 256, 0, truncate},
                      {256, 255, 5, truncate}, {256, 37, 50, truncate}, {16, 9, 10, nearest},
                      {256, 256, 0, nearest},  {256, 255, 5, nearest}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.most_entries << " entries, " << r.colours << " colours, "
                                    << r.transparent_percent << "% transparent, rounding "
                                    << static_cast<int>(r.round));
    const picture p = from_texels(61, 23, r.colours, r.transparent_percent, r.colours * 7 + r.most_entries, r.round);
    std::set<std::uint16_t> texels;
    for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) texels.insert(texel_of(&p.rgba[4 * i], r.round));
    ASSERT_EQ(texels.size(), r.colours + (r.transparent_percent > 0 ? 1 : 0));
    texel_palette palette;
    ASSERT_TRUE(chosen_for({&p}, r.most_entries, palette, r.round));
    EXPECT_TRUE(palette.exact);
    EXPECT_EQ(entries_of(palette), std::vector<std::uint16_t>(texels.begin(), texels.end()));
    for (unsigned i = palette.count; i < 256; ++i) ASSERT_EQ(palette.entries[i], 0) << "entry " << i;
    const std::vector<unsigned char> indices = mapped(p, palette, dither_mode::none);
    ASSERT_EQ(indices.size(), std::size_t{p.width} * p.height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      ASSERT_EQ(palette.entries[indices[i]], texel_of(&p.rgba[4 * i], r.round)) << "pixel " << i;
    }
  }
  for (const unsigned most_entries : {16u, 256u}) {
    SCOPED_TRACE(most_entries);
    const picture p = from_texels(61, 23, most_entries + 1, 0, most_entries);
    texel_palette palette;
    ASSERT_TRUE(chosen_for({&p}, most_entries, palette));
    EXPECT_FALSE(palette.exact);
    EXPECT_LE(palette.count, most_entries);
    EXPECT_GE(palette.count, most_entries - 2);
  }
}

// The same calls give the same bytes, and rows handed over in any split give the same indices.
TEST(Palette, Deterministic) {
  const picture p = many_colours(53, 41, 10, 5);
  for (const unsigned most_entries : {16u, 256u}) {
    texel_palette first, second;
    ASSERT_TRUE(chosen_for({&p}, most_entries, first));
    ASSERT_TRUE(chosen_for({&p}, most_entries, second));
    ASSERT_EQ(entries_of(first), entries_of(second));
    for (const dither_mode dither : every_dither) {
      SCOPED_TRACE(testing::Message() << most_entries << " entries, dither " << static_cast<int>(dither));
      const std::vector<unsigned char> whole = mapped(p, first, dither);
      ASSERT_FALSE(whole.empty());
      EXPECT_EQ(mapped(p, second, dither), whole);
      for (const std::uint32_t split : {1u, 2u, 3u, 7u, 8u, 40u}) {
        EXPECT_EQ(mapped(p, first, dither, split), whole) << split << " rows a call";
      }
    }
  }
}

// A mapper begun again, for another picture, palette or dither, maps as a fresh one does: nothing
// of the last picture's palette, errors or remembered answers is left over.
TEST(Palette, MapperBegunAgain) {
  const picture wide = many_colours(97, 13, 10, 41);
  const picture narrow = many_colours(31, 17, 5, 42);
  texel_palette wide_palette, narrow_palette;
  ASSERT_TRUE(chosen_for({&wide}, 256, wide_palette));
  ASSERT_TRUE(chosen_for({&narrow}, 16, narrow_palette));
  for (const dither_mode first : every_dither) {
    for (const dither_mode second : every_dither) {
      SCOPED_TRACE(testing::Message() << "dither " << static_cast<int>(first) << " then " << static_cast<int>(second));
      palette_mapper mapper;
      std::vector<unsigned char> indices(std::size_t{wide.width} * wide.height);
      ASSERT_TRUE(mapper.begin(wide.width, wide_palette, first));
      mapper.rows(wide.rgba.data(), wide.height, indices.data());
      indices.assign(std::size_t{narrow.width} * narrow.height, 0);
      ASSERT_TRUE(mapper.begin(narrow.width, narrow_palette, second));
      mapper.rows(narrow.rgba.data(), narrow.height, indices.data());
      EXPECT_EQ(indices, mapped(narrow, narrow_palette, second));
    }
  }
}

// Transparent pixels, however many, are one entry, the transparent texel, and take it; opaque
// pixels never do; opaque black is the texel 00 01, never the transparent one.
TEST(Palette, TransparencyIsOneEntryAndBlackStaysOpaque) {
  struct row {
    const char* name;
    picture p;
  };
  picture black_and_colours = many_colours(48, 48, 15, 9);
  for (std::uint32_t y = 0; y < 24; ++y) {
    for (std::uint32_t x = 0; x < 48; ++x) {
      unsigned char* px = black_and_colours.at(x, y);
      px[0] = px[1] = px[2] = static_cast<unsigned char>(x % 3);  // all in level 0
      px[3] = 255;
    }
  }
  picture only_black = from_texels(9, 9, 1, 0, 1);
  for (std::size_t i = 0; i < only_black.rgba.size(); i += 4) only_black.rgba[i] = only_black.rgba[i + 1] = only_black.rgba[i + 2] = 0;
  only_black.rgba[3] = 0;  // and one transparent pixel
  const row rows[] = {{"many colours", many_colours(40, 40, 30, 3)},
                      {"black and many colours", black_and_colours},
                      {"black and transparent", only_black}};
  for (const row& r : rows) {
    for (const unsigned most_entries : {16u, 256u}) {
      texel_palette palette;
      ASSERT_TRUE(chosen_for({&r.p}, most_entries, palette));
      SCOPED_TRACE(testing::Message() << r.name << ", " << most_entries << " entries");
      ASSERT_GE(palette.count, 2u);
      EXPECT_EQ(palette.entries[0], 0);
      EXPECT_EQ(std::count(palette.entries, palette.entries + palette.count, std::uint16_t{0}), 1);
      for (unsigned i = 1; i < palette.count; ++i) EXPECT_EQ(palette.entries[i] & 1, 1) << "entry " << i;
      for (const dither_mode dither : every_dither) {
        SCOPED_TRACE(static_cast<int>(dither));
        const std::vector<unsigned char> indices = mapped(r.p, palette, dither);
        ASSERT_FALSE(indices.empty());
        for (std::size_t i = 0; i < indices.size(); ++i) {
          ASSERT_EQ(palette.entries[indices[i]] == 0, r.p.rgba[4 * i + 3] == 0) << "pixel " << i;
        }
      }
    }
  }
  // Black in a picture of many colours keeps its own entry, and the black half maps to it.
  for (const unsigned most_entries : {16u, 256u}) {
    texel_palette palette;
    ASSERT_TRUE(chosen_for({&black_and_colours}, most_entries, palette));
    const std::vector<unsigned char> indices = mapped(black_and_colours, palette, dither_mode::none);
    for (std::size_t i = 0; i < std::size_t{48} * 24; ++i) ASSERT_EQ(palette.entries[indices[i]], 0x0001) << i;
  }
}

// The entry a pixel takes without dither is the nearest by the documented distance (a plain
// search here), the first of two as near; and a colour that is an entry keeps it with every
// dither, however the palettes are made.
TEST(Palette, NearestEntryAndColoursOnAnEntry) {
  numbers random{77};
  for (const unsigned count : {1u, 2u, 16u, 200u, 256u}) {
    texel_palette palette;
    palette.count = count;
    for (unsigned i = 0; i < count; ++i) palette.entries[i] = static_cast<std::uint16_t>(random.below(32768) * 2 + 1);
    if (count == 256) {
      // All in the middle of the colour cube, so that to a colour far off many are about as near.
      for (unsigned i = 0; i < count; ++i) {
        const unsigned r = 12 + i % 7, g = 12 + i / 7 % 7, b = 12 + i / 49;
        palette.entries[i] = static_cast<std::uint16_t>(r * 2048 + g * 64 + b * 2 + 1);
      }
    }
    // Some entries twice and some neighbours, so that ties and near ties occur.
    if (count >= 16) {
      palette.entries[3] = palette.entries[7];
      palette.entries[5] = static_cast<std::uint16_t>(palette.entries[4] ^ 0x0040);
    }
    // With many entries, one pixel in every 5-bit bin too, more than the mapper keeps the
    // nearest candidates of.
    picture p = many_colours(67, 19, 0, count);
    if (count == 256) {
      p = picture{128, 256, std::vector<unsigned char>(std::size_t{4} * 128 * 256)};
      for (std::size_t bin = 0; bin < 32768; ++bin) {
        p.rgba[4 * bin] = static_cast<unsigned char>((bin >> 10) * 8 + random.below(8));
        p.rgba[4 * bin + 1] = static_cast<unsigned char>((bin >> 5 & 31) * 8 + random.below(8));
        p.rgba[4 * bin + 2] = static_cast<unsigned char>((bin & 31) * 8 + random.below(8));
        p.rgba[4 * bin + 3] = 255;
      }
    }
    const std::vector<unsigned char> indices = mapped(p, palette, dither_mode::none);
    ASSERT_EQ(indices.size(), std::size_t{p.width} * p.height);
    auto shown = [](unsigned level) { return static_cast<int>(level * 8 + level / 4); };
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const unsigned char* px = &p.rgba[4 * i];
      long best = -1;
      unsigned best_index = 0;
      for (unsigned e = 0; e < count; ++e) {
        const unsigned t = palette.entries[e];
        const long dr = shown(t >> 11 & 31) - px[0], dg = shown(t >> 6 & 31) - px[1], db = shown(t >> 1 & 31) - px[2];
        const long d = 3 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (best < 0 || d < best) {
          best = d;
          best_index = e;
        }
      }
      ASSERT_EQ(indices[i], best_index) << count << " entries, pixel " << i;
    }
    // Every pixel on an entry's shown colour: each keeps its entry (the first, where twice).
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const unsigned e = random.below(count);
      const unsigned t = palette.entries[e];
      unsigned char* px = &p.rgba[4 * i];
      px[0] = static_cast<unsigned char>(shown(t >> 11 & 31));
      px[1] = static_cast<unsigned char>(shown(t >> 6 & 31));
      px[2] = static_cast<unsigned char>(shown(t >> 1 & 31));
    }
    for (const dither_mode dither : every_dither) {
      const std::vector<unsigned char> kept = mapped(p, palette, dither);
      for (std::size_t i = 0; i < kept.size(); ++i) {
        const unsigned char* px = &p.rgba[4 * i];
        ASSERT_EQ(palette.entries[kept[i]], (px[0] >> 3) * 2048 + (px[1] >> 3) * 64 + (px[2] >> 3) * 2 + 1)
            << count << " entries, dither " << static_cast<int>(dither) << ", pixel " << i;
        ASSERT_EQ(palette.entries[kept[i]] == palette.entries[3] && count >= 16, kept[i] == 3 && count >= 16);
      }
    }
  }
}

// A grey gradient against a palette of four greys, 82 or 91 apart: each band of columns keeps
// near the art's mean with diffusion (which passes on 7/8 of each error) and the ordered dither,
// within a twentieth of the gap, where the nearest entry alone is off by up to half of it.
TEST(Palette, DithersKeepTheMean) {
  texel_palette palette;
  palette.count = 4;
  const unsigned levels[4] = {0, 10, 21, 31};  // shown as 0, 82, 173, 255
  for (unsigned i = 0; i < 4; ++i) palette.entries[i] = static_cast<std::uint16_t>(levels[i] * (2048 + 64 + 2) + 1);
  picture p{256, 64, std::vector<unsigned char>(std::size_t{4} * 256 * 64)};
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      unsigned char* px = p.at(x, y);
      px[0] = px[1] = px[2] = static_cast<unsigned char>(x);
      px[3] = 255;
    }
  }
  auto worst_band = [&](dither_mode dither) {
    const std::vector<unsigned char> indices = mapped(p, palette, dither);
    double worst = 0;
    for (std::uint32_t band = 0; band < p.width; band += 16) {
      double art = 0, shown = 0;
      for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = band; x < band + 16; ++x) {
          art += x;
          const unsigned level = palette.entries[indices[std::size_t{y} * p.width + x]] >> 11;
          shown += level * 8 + level / 4;
        }
      }
      worst = std::max(worst, std::abs(art - shown) / (16.0 * p.height));
    }
    return worst;
  };
  EXPECT_GT(worst_band(dither_mode::none), 20);
  EXPECT_LE(worst_band(dither_mode::diffuse), 4.0);
  EXPECT_LE(worst_band(dither_mode::ordered), 4.0);
}

// One census over two pictures gives one palette that both map to: exactly, where their texels
// together fit, and the same palette whichever picture is counted first.
TEST(Palette, SharedByTwoPictures) {
  const picture a = from_texels(30, 20, 120, 0, 11);
  const picture b = from_texels(20, 30, 130, 10, 12);
  texel_palette both, reversed;
  ASSERT_TRUE(chosen_for({&a, &b}, 256, both));
  ASSERT_TRUE(chosen_for({&b, &a}, 256, reversed));
  EXPECT_EQ(entries_of(both), entries_of(reversed));
  for (const picture* p : {&a, &b}) {
    const std::vector<unsigned char> indices = mapped(*p, both, dither_mode::none);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      ASSERT_EQ(both.entries[indices[i]], texel_of(&p->rgba[4 * i])) << "pixel " << i;
    }
  }
  const picture c = many_colours(32, 32, 0, 21);
  const picture d = many_colours(32, 32, 5, 22);
  ASSERT_TRUE(chosen_for({&c, &d}, 16, both));
  ASSERT_TRUE(chosen_for({&d, &c}, 16, reversed));
  EXPECT_EQ(entries_of(both), entries_of(reversed));
}

// Every index is below the palette's count, with palettes the choice would not make too: a few
// entries, none transparent while the picture has transparent pixels, only the transparent one.
TEST(Palette, IndicesWithinThePalette) {
  texel_palette few;
  few.count = 3;
  few.entries[0] = 0x0001;
  few.entries[1] = 0xf83f;
  few.entries[2] = 0x07c1;
  texel_palette only_transparent;
  only_transparent.count = 1;
  texel_palette chosen;
  const picture p = many_colours(37, 29, 20, 31);
  ASSERT_TRUE(chosen_for({&p}, 16, chosen));
  for (const texel_palette* palette : {&few, &only_transparent, &chosen}) {
    for (const dither_mode dither : every_dither) {
      SCOPED_TRACE(testing::Message() << palette->count << " entries, dither " << static_cast<int>(dither));
      const std::vector<unsigned char> indices = mapped(p, *palette, dither, 5);
      ASSERT_EQ(indices.size(), std::size_t{p.width} * p.height);
      for (std::size_t i = 0; i < indices.size(); ++i) ASSERT_LT(indices[i], palette->count) << "pixel " << i;
    }
  }
  // Without a transparent entry, transparent pixels take the entry nearest to black.
  const std::vector<unsigned char> indices = mapped(p, few, dither_mode::none);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (p.rgba[4 * i + 3] == 0) {
      ASSERT_EQ(indices[i], 0) << "pixel " << i;
    }
  }
}

}  // namespace
