// tinctor-import end to end: PNG pictures of every colour type and depth, made from known
// samples, must come out as the bytes worked out here from those samples; the dark-pixel rule
// and its option on pictures made for them; and each bad input with its one message, its exit
// status, the old output kept and no other file left. In process, the decode when memory
// runs out at each of its allocations and when the rows cannot be taken.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "import/decode_picture.hpp"
#include "companion_test.hpp"
#include "format_reference.hpp"
#include "launch.hpp"
#include "store/store.hpp"
#include "store/system_calls.hpp"
#include "support/bad_input.hpp"
#include "test_pictures.hpp"

namespace {

namespace fs = std::filesystem;
using test_pictures::description;
using test_pictures::samples;

using companion::fresh_folder;
using companion::names_in;
using companion::run_in;
using companion::write_file;
using format_reference::direct_formats;
using format_reference::format_layout;
using format_reference::shown_of;

// TINCTOR, for the texels the importer's raw output gives: the test program's second argument.
std::vector<std::string> other_programs;

// The rules, written out again from the samples.
unsigned to_8_bits(unsigned value, int depth) {
  if (depth == 16) return static_cast<unsigned>(std::lround(value * 255.0 / 65535.0));
  return value * 255 / ((1u << depth) - 1);
}

bool below_half(unsigned alpha, int depth) { return depth == 16 ? alpha < 32768 : alpha < 128; }

struct expected_output {
  std::string rgb;
  unsigned long long raised = 0;
};

expected_output expected(const samples& s, bool raise) {
  expected_output e;
  const int depth = s.what.depth;
  for (std::size_t i = 0; i < std::size_t{s.what.width} * s.what.height; ++i) {
    const unsigned* v = &s.values[i * s.channels];
    unsigned rgb[3] = {0, 0, 0};
    bool transparent = false;
    switch (s.what.colour_type) {
      case PNG_COLOR_TYPE_PALETTE:
        for (int c = 0; c < 3; ++c) rgb[c] = s.palette[v[0]][static_cast<std::size_t>(c)];
        transparent = v[0] < s.palette_alpha.size() && s.palette_alpha[v[0]] < 128;
        break;
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        rgb[0] = rgb[1] = rgb[2] = to_8_bits(v[0], depth);
        transparent = s.channels == 2 ? below_half(v[1], depth) : s.what.transparency && v[0] == s.key[0];
        break;
      default:
        for (int c = 0; c < 3; ++c) rgb[c] = to_8_bits(v[c], depth);
        transparent = s.channels == 4 ? below_half(v[3], depth)
                                      : s.what.transparency && v[0] == s.key[0] && v[1] == s.key[1] && v[2] == s.key[2];
        break;
    }
    if (transparent) {
      rgb[0] = rgb[1] = rgb[2] = 0;
    } else if (raise && rgb[0] < 8 && rgb[1] < 8 && rgb[2] < 8) {
      rgb[0] = rgb[1] = rgb[2] = 8;
      ++e.raised;
    }
    for (const unsigned c : rgb) e.rgb += static_cast<char>(c);
  }
  return e;
}

std::string keyed_line(const std::string& picture, unsigned long long count) {
  if (count == 0) return "";
  return "tinctor-import: " + picture + ": " + std::to_string(count) + " dark opaque " +
         (count == 1 ? "pixel" : "pixels") + " made transparent (--dark=key)\n";
}

std::string raised_line(const std::string& picture, unsigned long long count) {
  if (count == 0) return "";
  if (count == 1) return "tinctor-import: " + picture + ": 1 dark opaque pixel raised to 8,8,8 so that it stays opaque\n";
  return "tinctor-import: " + picture + ": " + std::to_string(count) +
         " dark opaque pixels raised to 8,8,8 so that they stay opaque\n";
}

TEST(Import, EveryKindOfPictureGivesItsSamples) {
  int index = 0;
  for (const description& d : test_pictures::every_kind()) {
    SCOPED_TRACE(d.name);
    const samples s = test_pictures::make_samples(d);
    const std::string png = test_pictures::encode_png(s);
    ASSERT_FALSE(png.empty());
    const std::string folder = fresh_folder("Kind" + d.name);
    write_file(folder + "/in.png", png);
    // Half of them replace an old output, half make a new one.
    if (index++ % 2 == 0) write_file(folder + "/out.raw", "old");
    const launch::outcome r = run_in(folder, {"in.png", "out.raw"});
    const expected_output e = expected(s, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(r.standard_error, "");
    const std::string got = launch::read_file(folder + "/out.raw");
    ASSERT_EQ(got.size(), e.rgb.size());
    for (std::size_t i = 0; i < got.size(); i += 3) {
      ASSERT_EQ(got.substr(i, 3), e.rgb.substr(i, 3)) << "pixel " << i / 3;
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.png", "out.raw"}));
  }
}

const samples dark_rgba8 = test_pictures::dark_rgba8();
const samples dark_rgba16 = test_pictures::dark_rgba16();
const samples dark_rgb8 = test_pictures::dark_rgb8();
const samples one_dark_grey = test_pictures::one_dark_grey();

TEST(Import, DarkPixelsAreRaisedUnlessKeyed) {
  struct dark_case {
    const char* name;
    const samples* picture;
    std::vector<std::string> options;
    bool raise;
    unsigned long long raised;  // printed only on request; stated here, so the count is checked
    unsigned long long keyed = 0;
  };
  const std::vector<dark_case> cases = {
      {"AlphaRaisedByDefault", &dark_rgba8, {}, true, 0},
      {"AlphaRaisedCounted", &dark_rgba8, {"--verbose"}, true, 3},
      {"AlphaKeptAsKey", &dark_rgba8, {"--dark=key"}, false, 0},
      {"AlphaKeptAsKeyVerbose", &dark_rgba8, {"--dark=key", "--verbose"}, false, 0, 3},
      {"NoAlphaKeptAsKeyVerbose", &dark_rgb8, {"--verbose", "--dark=key"}, false, 0, 2},
      {"OneGreyKeyedVerbose", &one_dark_grey, {"--dark=key", "--verbose"}, false, 0, 1},
      {"AlphaRaisedOnRequest", &dark_rgba8, {"--verbose", "--dark=raise"}, true, 3},
      {"Alpha16RaisedCounted", &dark_rgba16, {"--verbose"}, true, 2},
      {"Alpha16KeptAsKey", &dark_rgba16, {"--dark=key"}, false, 0},
      {"NoAlphaRaisedByDefault", &dark_rgb8, {}, true, 0},
      {"NoAlphaRaisedCounted", &dark_rgb8, {"--verbose"}, true, 2},
      {"NoAlphaRaisedOnRequest", &dark_rgb8, {"--dark=raise"}, true, 0},
      {"NoAlphaKeptAsKey", &dark_rgb8, {"--dark=key"}, false, 0},
      {"OneGreyRaised", &one_dark_grey, {"--dark=raise", "--verbose"}, true, 1},
      {"LastOptionWins", &one_dark_grey, {"--dark=raise", "--dark=key"}, false, 0},
  };
  for (const dark_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder(std::string("Dark") + c.name);
    write_file(folder + "/dark.png", test_pictures::encode_png(*c.picture));
    std::vector<std::string> arguments = c.options;
    arguments.push_back("dark.png");
    arguments.push_back("out.raw");
    const launch::outcome r = run_in(folder, arguments);
    const expected_output e = expected(*c.picture, c.raise);
    const bool verbose = std::find(c.options.begin(), c.options.end(), "--verbose") != c.options.end();
    EXPECT_EQ(verbose && c.raise ? e.raised : 0, c.raised);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_output, "");
    EXPECT_EQ(r.standard_error, raised_line("dark.png", c.raised) + keyed_line("dark.png", c.keyed));
    EXPECT_EQ(launch::read_file(folder + "/out.raw"), e.rgb);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"dark.png", "out.raw"}));
  }
}

// The same pixels stored every way a PNG can store them give the same bytes, by default and
// with the colour key: the dark rule follows the pixels, not the colour type, depth or palette.
TEST(Import, SamePixelsGiveTheSameBytesWhateverTheEncoding) {
  struct encoding_set {
    const char* name;
    std::vector<std::array<unsigned, 3>> pixels;
    std::vector<std::pair<int, int>> encodings;  // colour type, depth
  };
  const std::vector<std::array<unsigned, 3>> colours = {
      {0, 0, 0}, {7, 7, 7}, {5, 0, 3}, {7, 8, 0}, {8, 8, 8}, {200, 100, 50}, {255, 255, 255}, {0, 0, 0}, {1, 2, 3}};
  const std::vector<std::array<unsigned, 3>> greys = {{0, 0, 0}, {17, 17, 17}, {0, 0, 0}, {255, 255, 255},
                                                      {136, 136, 136}, {0, 0, 0}};
  const std::vector<encoding_set> sets = {
      {"Colour", colours,
       {{PNG_COLOR_TYPE_RGB, 8}, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB, 16},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16}, {PNG_COLOR_TYPE_PALETTE, 8}, {PNG_COLOR_TYPE_PALETTE, 4}}},
      {"Grey", greys,
       {{PNG_COLOR_TYPE_GRAY, 4}, {PNG_COLOR_TYPE_GRAY, 8}, {PNG_COLOR_TYPE_GRAY, 16},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {PNG_COLOR_TYPE_RGB, 8},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16}, {PNG_COLOR_TYPE_PALETTE, 2}}},
  };
  for (const encoding_set& set : sets) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--dark=key"}, {"--texels"}}) {
      SCOPED_TRACE(std::string(set.name) + (options.empty() ? "" : " " + options[0]));
      std::string first;
      for (const auto& [colour_type, depth] : set.encodings) {
        SCOPED_TRACE(std::to_string(colour_type) + " " + std::to_string(depth));
        const samples s = test_pictures::opaque_picture(colour_type, depth, set.pixels, 3);
        const std::string folder = fresh_folder(std::string("Same") + set.name);
        write_file(folder + "/in.png", test_pictures::encode_png(s));
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"in.png", "out"});
        const launch::outcome r = run_in(folder, arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.standard_error, "");
        const std::string got = launch::read_file(folder + "/out");
        if (first.empty()) {
          first = got;
          // The first is checked against the rule itself, the others against it.
          if (options.size() == 1 && options[0] == "--dark=key") {
            EXPECT_EQ(got, expected(s, false).rgb);
          } else if (options.empty()) {
            EXPECT_EQ(got, expected(s, true).rgb);
          }
        }
        EXPECT_EQ(got, first);
      }
    }
  }
}

const char* const tone_options[] = {"--dither=ordered", "--dither=diffuse", "--round=nearest"};

struct both_ways_case {
  std::string name;
  samples picture;
  std::vector<std::string> options;  // --texels goes among them, first and last in turn
};

std::vector<both_ways_case> both_ways_cases() {
  std::vector<both_ways_case> cases;
  for (const description& d : test_pictures::every_kind()) cases.push_back({d.name, test_pictures::make_samples(d), {}});
  for (const samples* dark : {&dark_rgba8, &dark_rgba16, &dark_rgb8, &one_dark_grey}) {
    for (const char* option : {"--dark=raise", "--dark=key", "--verbose"}) {
      cases.push_back({dark->what.name + option, *dark, {option}});
    }
  }
  // The toner's every mode, on every kind of picture, and with the colour key.
  for (const description& d : test_pictures::every_kind()) {
    for (const char* option : tone_options) cases.push_back({d.name + option, test_pictures::make_samples(d), {option}});
  }
  for (const samples* dark : {&dark_rgba8, &dark_rgb8}) {
    for (const char* option : tone_options) {
      cases.push_back({dark->what.name + option + "Key", *dark, {"--dark=key", option, "--verbose"}});
    }
  }
  return cases;
}

// The texels written directly are the bytes TINCTOR makes of the raw output, with the same
// messages and status, wherever --texels stands among the options, but for the dark opaque
// pixels the raw output raises: TINCTOR's source cannot say opaque black, the texels can.
TEST(Import, TexelsAreWhatTinctorMakesOfTheRawOutput) {
  int index = 0;
  for (const both_ways_case& c : both_ways_cases()) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder("BothWays" + c.name);
    write_file(folder + "/in.png", test_pictures::encode_png(c.picture));
    std::vector<std::string> raw_arguments = c.options;
    raw_arguments.insert(raw_arguments.end(), {"in.png", "out.raw"});
    const launch::outcome raw = run_in(folder, raw_arguments);
    ASSERT_EQ(raw.status, 0) << raw.standard_error;
    const launch::outcome converted = companion::run_other_in(other_programs.at(0), folder, {"out.raw", "want.rgba16"});
    ASSERT_EQ(converted.status, 0) << converted.standard_output;

    std::vector<std::string> texel_arguments = c.options;
    texel_arguments.insert(index++ % 2 == 0 ? texel_arguments.begin() : texel_arguments.end(), "--texels");
    texel_arguments.insert(texel_arguments.end(), {"in.png", "out.rgba16"});
    // Half of them replace an old output, half make a new one.
    if (index % 3 == 0) write_file(folder + "/out.rgba16", "old");
    const launch::outcome direct = run_in(folder, texel_arguments);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.standard_output, "");
    const bool raised = raw.standard_error.find(" raised to 8,8,8 ") != std::string::npos;
    EXPECT_EQ(direct.standard_error, raised ? "" : raw.standard_error);
    const std::string want = launch::read_file(folder + "/want.rgba16");
    const std::string got = launch::read_file(folder + "/out.rgba16");
    EXPECT_EQ(want.size(), std::size_t{2} * c.picture.what.width * c.picture.what.height);
    ASSERT_EQ(got.size(), want.size());
    const bool keyed = std::find(c.options.begin(), c.options.end(), "--dark=key") != c.options.end();
    for (std::size_t i = 0; i < got.size(); i += 2) {
      if (got.compare(i, 2, want, i, 2) == 0) continue;
      // Raised to the darkest grey in the source; as the texel it is, opaque black, directly.
      ASSERT_FALSE(keyed) << "texel " << i / 2;
      ASSERT_EQ(want.substr(i, 2), std::string("\x08\x43")) << "texel " << i / 2;
      ASSERT_EQ(got.substr(i, 2), std::string("\x00\x01", 2)) << "texel " << i / 2;
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.png", "out.raw", "out.rgba16", "want.rgba16"}));
  }
}

// Toned in any mode, a transparent pixel stays the transparent texel and an opaque one never
// becomes it: the dark rule comes after the toner.
TEST(Import, TonedPixelsKeepTheirTransparency) {
  std::vector<samples> pictures = {dark_rgba8, dark_rgba16, dark_rgb8};
  for (const description& d : test_pictures::every_kind()) pictures.push_back(test_pictures::make_samples(d));
  for (const samples& s : pictures) {
    // Raised, no opaque pixel is black: black is exactly the transparent ones.
    const std::string plain = expected(s, true).rgb;
    const std::string folder = fresh_folder("Toned" + s.what.name);
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    for (const char* option : tone_options) {
      SCOPED_TRACE(s.what.name + " " + option);
      const launch::outcome r = run_in(folder, {"--texels", option, "in.png", "out.rgba16"});
      ASSERT_EQ(r.status, 0);
      const std::string texels = launch::read_file(folder + "/out.rgba16");
      ASSERT_EQ(texels.size(), plain.size() / 3 * 2);
      for (std::size_t i = 0; i < texels.size() / 2; ++i) {
        const bool transparent = plain.compare(3 * i, 3, std::string(3, '\0')) == 0;
        const bool zero = texels[2 * i] == 0 && texels[2 * i + 1] == 0;
        ASSERT_EQ(zero, transparent) << "pixel " << i;
      }
    }
  }
}

// --round=nearest takes each component to the level the console shows nearest to it (ties to
// the brighter), across every 8-bit value and so every boundary between levels.
TEST(Import, NearestRoundingAtTheLevelBoundaries) {
  auto shown = [](unsigned v) { return v << 3 | v >> 2; };
  auto nearest = [&](unsigned c) {
    unsigned best = 0;
    for (unsigned v = 1; v < 32; ++v) {
      const int d = static_cast<int>(shown(v)) - static_cast<int>(c);
      const int e = static_cast<int>(shown(best)) - static_cast<int>(c);
      if (std::abs(d) <= std::abs(e)) best = v;
    }
    return shown(best);
  };
  std::vector<std::array<unsigned, 3>> colours;
  for (unsigned c = 0; c < 256; ++c) colours.push_back({c, 255 - c, c * 7 % 256});
  colours.push_back({3, 3, 3});  // to level 0 in all three: dark, raised to level 1
  colours.push_back({4, 4, 4});  // halfway to level 1: up
  const samples s = test_pictures::opaque_picture(PNG_COLOR_TYPE_RGB, 8, colours, 2);
  std::string want;
  for (const auto& c : colours) {
    unsigned out[3] = {nearest(c[0]), nearest(c[1]), nearest(c[2])};
    if (out[0] < 8 && out[1] < 8 && out[2] < 8) out[0] = out[1] = out[2] = 8;
    for (const unsigned v : out) want += static_cast<char>(v);
  }
  const std::string folder = fresh_folder("Nearest");
  write_file(folder + "/in.png", test_pictures::encode_png(s));
  const launch::outcome r = run_in(folder, {"--round=nearest", "in.png", "out.raw"});
  EXPECT_EQ(r.status, 0);
  const std::string got = launch::read_file(folder + "/out.raw");
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(want[i])) << "byte " << i;
  }
}

// ---- Texture formats, against a plain reference ------------------------------------------

// Each pixel's 8-bit red, green, blue and alpha, worked out from the samples.
std::vector<std::array<unsigned, 4>> pixels_of(const samples& s) {
  std::vector<std::array<unsigned, 4>> out;
  const int depth = s.what.depth;
  for (std::size_t i = 0; i < std::size_t{s.what.width} * s.what.height; ++i) {
    const unsigned* v = &s.values[i * s.channels];
    std::array<unsigned, 4> p{0, 0, 0, 255};
    switch (s.what.colour_type) {
      case PNG_COLOR_TYPE_PALETTE:
        for (std::size_t c = 0; c < 3; ++c) p[c] = s.palette[v[0]][c];
        if (v[0] < s.palette_alpha.size()) p[3] = s.palette_alpha[v[0]];
        break;
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        p[0] = p[1] = p[2] = to_8_bits(v[0], depth);
        if (s.channels == 2) p[3] = to_8_bits(v[1], depth);
        if (s.channels == 1 && s.what.transparency && v[0] == s.key[0]) p[3] = 0;
        break;
      default:
        for (std::size_t c = 0; c < 3; ++c) p[c] = to_8_bits(v[c], depth);
        if (s.channels == 4) p[3] = to_8_bits(v[3], depth);
        if (s.channels == 3 && s.what.transparency && v[0] == s.key[0] && v[1] == s.key[1] && v[2] == s.key[2]) p[3] = 0;
        break;
    }
    out.push_back(p);
  }
  return out;
}

// The texels of a format, from the samples' pixels, by the plain reference.
std::string reference_texels(const samples& s, const format_layout& f, bool key, bool nearest) {
  return format_reference::texels(pixels_of(s), f, key, nearest);
}

// Every direct format of every colour type of picture, plain, with the colour key and rounded
// to the nearest level: the bytes of the reference.
TEST(ImportFormats, EveryFormatOfEveryPictureIsItsReference) {
  std::vector<samples> pictures = {dark_rgba8, dark_rgba16, dark_rgb8, one_dark_grey};
  // Every colour type, at the depths and with the transparency that reach every rule; how the
  // samples are stored (interlacing, gamma chunks) is the decoder's and checked elsewhere.
  const std::vector<std::string> kinds = {"Palette2TransparentInterlaced", "Palette8Transparent", "Grey1", "Grey8",
                                          "Grey16KeyGamma", "Grey4Key", "GreyAlpha8", "GreyAlpha16", "Rgb8", "Rgb16Key",
                                          "Rgba8", "Rgba16"};
  for (const description& d : test_pictures::every_kind()) {
    if (std::find(kinds.begin(), kinds.end(), d.name) != kinds.end()) pictures.push_back(test_pictures::make_samples(d));
  }
  ASSERT_EQ(pictures.size(), 4 + kinds.size());
  for (const samples& s : pictures) {
    const std::string folder = fresh_folder("Formats" + s.what.name);
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    // The large pictures have a test of their own below.
    if (s.what.width * s.what.height > 1000) continue;
    const std::vector<std::vector<std::string>> runs = {{}, {"--dark=key"}, {"--round=nearest"}};
    for (const format_layout& f : direct_formats) {
      for (const std::vector<std::string>& options : runs) {
        const bool key = std::find(options.begin(), options.end(), "--dark=key") != options.end();
        const bool nearest = std::find(options.begin(), options.end(), "--round=nearest") != options.end();
        SCOPED_TRACE(s.what.name + " " + f.name + (key ? " key" : "") + (nearest ? " nearest" : ""));
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {std::string("--format=") + f.name, "in.png", "out"});
        const launch::outcome r = run_in(folder, arguments);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.standard_error, "");
        const std::string want = reference_texels(s, f, key, nearest);
        const std::string got = launch::read_file(folder + "/out");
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

// Large pictures come in pieces, and a 4-bit texel can be left over from one piece to share its
// byte with the first of the next: an odd width makes the pieces odd.
TEST(ImportFormats, LargePicturesInEveryFormat) {
  // Bright enough that no texel is 0, so that a texel lost between pieces shows.
  std::vector<std::array<unsigned, 3>> bright;
  for (unsigned i = 0; i < 1001 * 70; ++i) bright.push_back({128 + i * 5 % 128, 128 + i / 1001 * 3 % 128, 200});
  const std::vector<samples> pictures = {
      test_pictures::opaque_picture(PNG_COLOR_TYPE_RGB, 8, bright, 1001),
      test_pictures::make_samples({"OddWide", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, false, 1001, 70}),
      test_pictures::make_samples({"OddWideInterlaced", PNG_COLOR_TYPE_GRAY, 8, true, true, false, 999, 80}),
  };
  for (const samples& s : pictures) {
    const std::string folder = fresh_folder("Large" + s.what.name);
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    for (const format_layout& f : direct_formats) {
      SCOPED_TRACE(s.what.name + " " + f.name);
      const launch::outcome r = run_in(folder, {std::string("--format=") + f.name, "in.png", "out"});
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(launch::read_file(folder + "/out") == reference_texels(s, f, false, false));
    }
  }
}

// Black is a colour: an opaque black pixel is never the transparent texel where the format has
// one, and with the colour key it is. Black, then transparent, written out by hand.
TEST(ImportFormats, OpaqueBlackStaysOpaqueUnlessKeyed) {
  const samples s = test_pictures::rgba8_row("BlackAndClear", {0, 0, 0, 255, 90, 200, 30, 0});
  const struct {
    const char* format;
    std::string plain;
  } cases[] = {
      {"rgba16", std::string("\x00\x01\x00\x00", 4)},
      {"rgba32", std::string("\x00\x00\x00\xff\x00\x00\x00\x00", 8)},
      {"ia16", std::string("\x00\xff\x00\x00", 4)},
      {"ia8", std::string("\x0f\x00", 2)},
      {"ia4", std::string("\x10", 1)},
      {"i8", std::string("\x00\x00", 2)},
      {"i4", std::string("\x00", 1)},
  };
  const std::string folder = fresh_folder("Black");
  write_file(folder + "/in.png", test_pictures::encode_png(s));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    for (const bool key : {false, true}) {
      std::vector<std::string> arguments = {"--verbose", std::string("--format=") + c.format, "in.png", "out"};
      if (key) arguments.insert(arguments.begin(), "--dark=key");
      const launch::outcome r = run_in(folder, arguments);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.standard_error, key ? keyed_line("in.png", 1) : "");
      EXPECT_EQ(launch::read_file(folder + "/out"), key ? std::string(c.plain.size(), '\0') : c.plain);
    }
  }
}

// A colour-indexed texture looked up in its palette, as the console does: the rgba16 texels.
std::string looked_up(const std::string& indices, const std::string& palette, unsigned bits, std::size_t texels) {
  std::string out;
  for (std::size_t i = 0; i < texels; ++i) {
    const unsigned byte = static_cast<unsigned char>(indices.at(bits == 8 ? i : i / 2));
    const unsigned index = bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15);
    out += palette.substr(2 * std::size_t{index}, 2);
  }
  return out;
}

std::size_t distinct_texels(const std::string& texels) {
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < texels.size(); i += 2) seen.push_back(texels.substr(i, 2));
  std::sort(seen.begin(), seen.end());
  return static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

// ci4 and ci8 of every kind of picture: the palette file of 16 or 256 entries, unused ones
// zero; a picture whose rgba16 texels fit the palette comes back exactly, texel for texel;
// one that does not keeps its transparency: transparent pixels the transparent entry, opaque
// ones never.
TEST(ImportFormats, IndexedTexturesLookUpToTheirTexels) {
  std::vector<samples> pictures = {dark_rgba8, dark_rgb8, one_dark_grey};
  for (const description& d : test_pictures::every_kind()) pictures.push_back(test_pictures::make_samples(d));
  for (const samples& s : pictures) {
    const std::string folder = fresh_folder("Indexed" + s.what.name);
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    const std::string want = reference_texels(s, direct_formats[0], false, false);
    const std::size_t texels = want.size() / 2;
    for (const unsigned bits : {8u, 4u}) {
      const unsigned entries = 1u << bits;
      SCOPED_TRACE(s.what.name + " ci" + std::to_string(bits));
      const std::string out = "out.ci" + std::to_string(bits);
      const launch::outcome r = run_in(folder, {"--format=ci" + std::to_string(bits), "in.png", out});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.standard_error, "");
      const std::string indices = launch::read_file(folder + "/" + out);
      const std::string palette = launch::read_file(folder + "/" + out + ".pal");
      ASSERT_EQ(indices.size(), (texels * bits + 7) / 8);
      ASSERT_EQ(palette.size(), 2 * std::size_t{entries});
      const std::string got = looked_up(indices, palette, bits, texels);
      const std::size_t distinct = distinct_texels(want);
      // The entries the palette uses are distinct, and those past them are zero.
      EXPECT_LE(distinct_texels(palette), std::min<std::size_t>(distinct, entries) + 1);
      if (distinct <= entries) {
        EXPECT_TRUE(got == want) << "lost colours where they fit";
        continue;
      }
      for (std::size_t i = 0; i < texels; ++i) {
        const bool transparent = want[2 * i] == 0 && want[2 * i + 1] == 0;
        ASSERT_EQ(transparent, got[2 * i] == 0 && got[2 * i + 1] == 0) << "texel " << i;
      }
    }
  }
}

// Several pictures share one palette, chosen over all of their pixels and written once; each
// looks up to its own texels where their colours together fit it.
TEST(ImportFormats, PicturesShareOnePalette) {
  const samples a = test_pictures::rgba8_row("A", {0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0, 8, 8, 8, 255});
  const samples b = test_pictures::rgba8_row("B", {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255});
  const std::string folder = fresh_folder("Shared");
  write_file(folder + "/a.png", test_pictures::encode_png(a));
  write_file(folder + "/b.png", test_pictures::encode_png(b));
  for (const char* format : {"--format=ci4", "--format=ci8"}) {
    SCOPED_TRACE(format);
    const unsigned bits = std::string(format) == "--format=ci4" ? 4 : 8;
    const launch::outcome r = run_in(folder, {format, "--palette=shared.pal", "a.png", "a.tex", "b.png", "b.tex"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a.png", "a.tex", "b.png", "b.tex", "shared.pal"}));
    const std::string palette = launch::read_file(folder + "/shared.pal");
    ASSERT_EQ(palette.size(), std::size_t{2} << bits);
    // Transparent, black, blue, green, the darkest grey, red: one entry each, in that order.
    EXPECT_EQ(palette.substr(0, 12), std::string("\x00\x00\x00\x01\x00\x3f\x07\xc1\x08\x43\xf8\x01", 12));
    EXPECT_EQ(palette.substr(12), std::string(palette.size() - 12, '\0'));
    EXPECT_TRUE(looked_up(launch::read_file(folder + "/a.tex"), palette, bits, 4) ==
                reference_texels(a, direct_formats[0], false, false));
    EXPECT_TRUE(looked_up(launch::read_file(folder + "/b.tex"), palette, bits, 4) ==
                reference_texels(b, direct_formats[0], false, false));
    fs::remove(folder + "/shared.pal");
  }
}

// --fit, at the limits of each format: 4 KiB of texture memory, 2 KiB beside a palette, and
// rows of whole 8-byte lines. Refused with the texture's bytes and the limit, nothing written.
TEST(ImportFormats, FitTakesWhatTheTextureMemoryHolds) {
  const struct {
    const char* format;  // nullptr: TINCTOR's source, counted as its 16-bit texels
    unsigned width, height;
    std::string refusal;  // empty: taken
  } cases[] = {
      {"rgba16", 32, 64, ""},
      {"rgba16", 32, 65, "4160 bytes as rgba16, more than the 4096 bytes of texture memory (--fit)"},
      {nullptr, 64, 64, "8192 bytes as rgba16, more than the 4096 bytes of texture memory (--fit)"},
      {nullptr, 32, 64, ""},
      {"rgba32", 32, 32, ""},
      {"rgba32", 32, 33, "4224 bytes as rgba32, more than the 4096 bytes of texture memory (--fit)"},
      {"ia16", 64, 32, ""},
      {"ia8", 64, 64, ""},
      {"ia8", 64, 65, "4160 bytes as ia8, more than the 4096 bytes of texture memory (--fit)"},
      {"i8", 8, 512, ""},
      {"ia4", 64, 128, ""},
      {"ia4", 64, 129, "4128 bytes as ia4, more than the 4096 bytes of texture memory (--fit)"},
      {"i4", 128, 64, ""},
      {"ci8", 32, 64, ""},
      {"ci8", 64, 64, "4096 bytes as ci8, more than the 2048 bytes of texture memory beside its palette (--fit)"},
      {"ci4", 64, 64, ""},
      {"ci4", 64, 65, "2080 bytes as ci4, more than the 2048 bytes of texture memory beside its palette (--fit)"},
      {"rgba16", 4, 4, ""},
      {"rgba16", 2, 2, "rows of 4 bytes as rgba16, not a whole number of 8-byte lines (--fit)"},
      {"rgba32", 2, 8, ""},
      {"rgba32", 3, 1, "rows of 12 bytes as rgba32, not a whole number of 8-byte lines (--fit)"},
      {"i4", 16, 1, ""},
      {"i4", 13, 1, "rows of 6.5 bytes as i4, not a whole number of 8-byte lines (--fit)"},
      {"ci8", 20, 1, "rows of 20 bytes as ci8, not a whole number of 8-byte lines (--fit)"},
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
    SCOPED_TRACE(std::string(c.format != nullptr ? c.format : "raw") + " " + size);
    const samples s = test_pictures::make_samples({"fit", PNG_COLOR_TYPE_RGB, 8, false, false, false, c.width, c.height});
    const std::string folder = fresh_folder("Fit");
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    std::vector<std::string> arguments = {"--fit", "in.png", "out"};
    if (c.format != nullptr) arguments.insert(arguments.begin(), std::string("--format=") + c.format);
    const launch::outcome r = run_in(folder, arguments);
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.standard_error, "");
      EXPECT_TRUE(fs::exists(folder + "/out"));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.standard_error, "tinctor-import: in.png has " + size + " pixels, " + c.refusal + "\n");
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"in.png"});
    }
  }
}

// The dithers work down to black: a gradient from 0 to 24 in all three components keeps, with
// --dither=diffuse, each column's mean (of what the console shows) within one step of the art's,
// where raising the dark pixels would lift the darkest columns to 8.
TEST(ImportFormats, DiffusionReachesBlack) {
  const unsigned width = 100;
  const unsigned height = 64;
  std::vector<std::array<unsigned, 3>> colours;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const unsigned v = x * 24 / (width - 1);
      colours.push_back({v, v, v});
    }
  }
  const samples s = test_pictures::opaque_picture(PNG_COLOR_TYPE_RGB, 8, colours, width);
  const std::string folder = fresh_folder("Gradient");
  write_file(folder + "/in.png", test_pictures::encode_png(s));
  const launch::outcome r = run_in(folder, {"--texels", "--dither=diffuse", "in.png", "out"});
  ASSERT_EQ(r.status, 0);
  const std::string texels = launch::read_file(folder + "/out");
  ASSERT_EQ(texels.size(), std::size_t{2} * width * height);
  for (const unsigned art : {0u, 2u, 3u, 6u, 9u, 12u}) {
    double sum[3] = {0, 0, 0};
    unsigned count = 0;
    for (unsigned x = 0; x < width; ++x) {
      if (x * 24 / (width - 1) != art) continue;
      for (unsigned y = 0; y < height; ++y) {
        const std::size_t at = 2 * (std::size_t{y} * width + x);
        const unsigned t = unsigned{static_cast<unsigned char>(texels[at])} << 8 | static_cast<unsigned char>(texels[at + 1]);
        ASSERT_EQ(t & 1, 1u) << "an opaque pixel made transparent at " << x << "," << y;
        for (unsigned c = 0; c < 3; ++c) sum[c] += shown_of(t >> (11 - 5 * c) & 31, 5);
        ++count;
      }
    }
    ASSERT_GT(count, 0u);
    for (unsigned c = 0; c < 3; ++c) EXPECT_NEAR(sum[c] / count, art, 1.0) << "column " << art << " component " << c;
  }
}

// The last two arguments are the picture and the output, whatever they start with.
TEST(Import, NamesThatStartWithADash) {
  const samples s = test_pictures::make_samples({"dash", PNG_COLOR_TYPE_RGB, 8});
  const std::vector<std::vector<std::string>> runs = {
      {"-in.png", "-out.raw"},
      {"--", "-in.png", "-out.raw"},
      {"--dark=key", "--", "-in.png", "-out.raw"},
      {"--dark=key", "-in.png", "-out.raw"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.size());
    const std::string folder = fresh_folder("Dash");
    write_file(folder + "/-in.png", test_pictures::encode_png(s));
    const launch::outcome r = run_in(folder, arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_error, "");
    const bool key = arguments.front() == "--dark=key";
    EXPECT_EQ(launch::read_file(folder + "/-out.raw"), expected(s, !key).rgb);
  }
}

// Names beyond ASCII and look-alikes of files beside them, as the picture and as the output.
TEST(Import, EveryNameIsTakenAsGiven) {
  const samples s = test_pictures::make_samples({"names", PNG_COLOR_TYPE_RGB, 8});
  const samples other = test_pictures::make_samples({"others", PNG_COLOR_TYPE_GRAY, 8});
  companion::name_runs runs;
  runs.input_extension = ".png";
  runs.output_extension = ".raw";
  runs.input = test_pictures::encode_png(s);
  runs.other_input = test_pictures::encode_png(other);
  runs.wanted = expected(s, true).rgb;
  runs.arguments = [](const std::string& input, const std::string& output) {
    return std::vector<std::string>{input, output};
  };
  runs.missing_line = [](const std::string& input) { return "tinctor-import: cannot open " + input; };
  companion::expect_every_name_taken_as_given(runs);
}

// Pictures at the texture checks' limits are taken: a power of two is any side of 1, 2, 4 ...
TEST(Import, TextureChecksTakeWhatIsWithinThem) {
  struct within_case {
    unsigned width, height;
    std::vector<std::string> options;
  };
  const std::vector<within_case> cases = {
      {32, 64, {"--max-texels=2048", "--power-of-two"}},
      {1, 1, {"--power-of-two", "--max-texels=1"}},
      {2, 1024, {"--power-of-two"}},
      {40, 40, {"--max-texels=1600"}},
      {13, 7, {"--max-texels=715827882"}},
  };
  for (const within_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const samples s = test_pictures::make_samples({"within", PNG_COLOR_TYPE_RGB, 8, false, false, false, c.width, c.height});
    const std::string folder = fresh_folder("Within");
    write_file(folder + "/in.png", test_pictures::encode_png(s));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.png", "out.raw"});
    const launch::outcome r = run_in(folder, arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_error, "");
    EXPECT_EQ(launch::read_file(folder + "/out.raw"), expected(s, true).rgb);
  }
}

// Help and version on standard output, with success; alone or among the options.
TEST(Import, HelpAndVersion) {
  const std::string folder = fresh_folder("Help");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"--texels", "--help", "in.png", "out.raw"}}) {
    companion::expect_help(run_in(folder, arguments), "usage: tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]...\n",
                           {"--texels", "--format=NAME", "--palette=FILE", "--dark=raise", "--dark=key", "--dither=none", "--dither=ordered",
                            "--dither=diffuse", "--round=truncate", "--round=nearest", "--verbose", "--max-texels=N",
                            "--power-of-two", "--fit", "--", "--help", "--version"});
  }
  companion::expect_version(run_in(folder, {"--version"}), "tinctor-import " TINCTOR_VERSION "\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

// A chunk made by hand, with its checksum, for pictures libpng's writer would not make.
std::string be32(std::uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                     static_cast<char>(v & 0xFF)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

const std::string signature = "\x89PNG\r\n\x1a\n";

std::string header_chunk(std::uint32_t width, std::uint32_t height, int depth, int colour_type, bool interlaced = false) {
  return chunk("IHDR", be32(width) + be32(height) +
                           std::string{static_cast<char>(depth), static_cast<char>(colour_type), 0, 0,
                                       static_cast<char>(interlaced ? 1 : 0)});
}

// Rows as stored (each with its filter byte), compressed into one image data chunk.
std::string image_chunk(const std::string& rows) {
  std::string out(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf length = static_cast<uLongf>(out.size());
  compress(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  out.resize(length);
  return chunk("IDAT", out);
}

const std::string end_chunk = chunk("IEND", "");

// A picture's header, then an image stream that holds nothing.
std::string header_only(std::uint32_t width, std::uint32_t height, int depth = 1, int colour_type = PNG_COLOR_TYPE_GRAY,
                        bool interlaced = false) {
  const std::string empty_stream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  return signature + header_chunk(width, height, depth, colour_type, interlaced) + chunk("IDAT", empty_stream) +
         end_chunk;
}

// A 4 x 1 palette picture of indices 0, 1, 2, 1 and the chunks around its image data, which
// libpng's writer would not make: `before` after the header, `middle` before the image data,
// `after` behind it.
std::string palette_picture(const std::string& palette, const std::string& before, const std::string& middle,
                            const std::string& after) {
  return signature + header_chunk(4, 1, 8, PNG_COLOR_TYPE_PALETTE) + before + chunk("PLTE", palette) + middle +
         image_chunk(std::string("\0\0\x01\x02\x01", 5)) + after + end_chunk;
}

// A 2 x 1 picture of the colour type given (grey or RGB, 8 bits), with a transparency chunk
// of `key` bytes before its image data.
std::string keyed_picture(int colour_type, const std::string& key) {
  const unsigned channels = colour_type == PNG_COLOR_TYPE_GRAY ? 1 : 3;
  return signature + header_chunk(2, 1, 8, colour_type) + chunk("tRNS", key) +
         image_chunk(std::string(1 + 2 * channels, '\0')) + end_chunk;
}

// A picture whose text chunks are large once inflated: `count` zTXt chunks of `inflated`
// zero bytes each, and one of each other compressed kind.
std::string with_text_chunks(const std::string& png, int count, std::size_t inflated) {
  const std::string zeros(inflated, '\0');
  std::string packed(compressBound(static_cast<uLong>(zeros.size())), '\0');
  uLongf length = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(&packed[0]), &length, reinterpret_cast<const Bytef*>(zeros.data()),
           static_cast<uLong>(zeros.size()));
  packed.resize(length);
  std::string chunks;
  for (int i = 0; i < count; ++i) chunks += chunk("zTXt", std::string("Comment\0\0", 9) + packed);
  chunks += chunk("iTXt", std::string("Comment\0\x01\0\0\0", 13) + packed);
  chunks += chunk("iCCP", std::string("profile\0\0", 9) + packed);
  chunks += chunk("tIME", std::string("\x07\xea\x0c\x19\x02\x00\x00", 7));
  const std::size_t at = png.find("IDAT") - 4;
  return png.substr(0, at) + chunks + png.substr(at);
}

std::string picture_of(unsigned width, unsigned height) {
  return test_pictures::encode_png(
      test_pictures::make_samples({"good", PNG_COLOR_TYPE_RGB, 8, false, false, false, width, height}));
}

std::string good_png() { return picture_of(40, 40); }

std::size_t idat_start(const std::string& png) { return png.find("IDAT") - 4; }

std::size_t idat_length(const std::string& png) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[idat_start(png) + i]);
  return length;
}

// The image data intact, its checksum not.
std::string with_idat_checksum_flipped(std::string png) {
  const std::size_t at = idat_start(png) + 8 + idat_length(png);
  png[at] = static_cast<char>(png[at] ^ 0x40);
  return png;
}

// A transparency chunk (an RGB colour key) before the image data, its checksum made wrong.
std::string with_bad_transparency(const std::string& png) {
  const std::size_t start = idat_start(png);
  std::string key = chunk("tRNS", std::string(6, '\0'));
  key.back() = static_cast<char>(key.back() ^ 0x40);
  return png.substr(0, start) + key + png.substr(start);
}

std::string with_idat_replaced(const std::string& png, const std::string& data) {
  const std::size_t start = idat_start(png);
  return png.substr(0, start) + chunk("IDAT", data) + png.substr(start + 12 + idat_length(png));
}

// The line for a picture refused for the memory it would take.
std::string over_budget_line(const std::string& png, std::uint32_t width, std::uint32_t height, bool interlaced,
                             const tinctor::pixel_settings& settings = {}) {
  const std::uint64_t needed = tinctor::memory_needed(width, height, interlaced, png.size(), settings);
  return "tinctor-import: in.png has " + std::to_string(width) + " x " + std::to_string(height) + " pixels" +
         (interlaced ? ", interlaced," : ",") + " which would take " + std::to_string((needed + (1u << 20) - 1) >> 20) +
         " MiB, more than the 128 MiB a picture may take here\n";
}

using support::bad_input;  // its input is in.png

TEST(Import, BadInputGetsOneMessageAndKeepsTheOldOutput) {
  const std::string good = good_png();
  ASSERT_FALSE(good.empty());
  const std::string two_colours = "\x10\x20\x30\x40\x50\x60";
  const std::string three_colours = two_colours + "\x70\x80\x90";
  const std::string wide = header_only(715827882, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA);
  const std::string interlaced = header_only(5000, 7000, 8, PNG_COLOR_TYPE_RGB, true);
  const std::string wide_rgba16 = header_only(4000000, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA);
  tinctor::pixel_settings diffused;
  diffused.tone.dither = tinctor::dither_mode::diffuse;
  const std::string wide_indexed = header_only(2900000, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA);
  tinctor::pixel_settings diffused_indexed = diffused;
  diffused_indexed.texels = true;
  diffused_indexed.format = tinctor::texture_format::ci4;
  const std::vector<bad_input> cases = {
      {"MissingPicture", {"missing.png", "out.raw"}, "", 1, "tinctor-import: cannot open missing.png", ENOENT},
      {"EmptyFile", {"in.png", "out.raw"}, std::string("", 0), 1, "tinctor-import: in.png is not a PNG picture\n"},
      {"RawPixels", {"in.png", "out.raw"}, std::string(30, '\x7f'), 1, "tinctor-import: in.png is not a PNG picture\n"},
      {"SignatureDamaged", {"in.png", "out.raw"}, "\x89PNG\r\n\x1a\r" + good.substr(8), 1,
       "tinctor-import: in.png is not a PNG picture\n"},
      {"SignatureOnly", {"in.png", "out.raw"}, signature, 1,
       "tinctor-import: in.png is a damaged PNG picture (the file ends early)\n"},
      {"CutInTheImageData", {"in.png", "out.raw"}, good.substr(0, good.size() / 2), 1,
       "tinctor-import: in.png is a damaged PNG picture (the file ends early)\n"},
      {"CutBeforeTheEnd", {"in.png", "out.raw"}, good.substr(0, good.size() - 12), 1,
       "tinctor-import: in.png is a damaged PNG picture (the file ends early)\n"},
      {"ImageDataChecksum", {"in.png", "out.raw"}, with_idat_checksum_flipped(good), 1,
       "tinctor-import: in.png is a damaged PNG picture (IDAT: CRC error)\n"},
      // libpng drops an optional chunk with a wrong checksum with only a warning: the key's
      // pixels would come out opaque.
      {"TransparencyChecksum", {"in.png", "out.raw"}, with_bad_transparency(good), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: CRC error)\n"},
      {"ImageDataNotCompressed", {"in.png", "out.raw"}, with_idat_replaced(good, std::string(64, '\x55')), 1,
       "tinctor-import: in.png is a damaged PNG picture (IDAT: incorrect header check)\n"},
      {"WidthZero", {"in.png", "out.raw"}, header_only(0, 5), 1,
       "tinctor-import: in.png is a damaged PNG picture (Invalid IHDR data)\n"},
      {"TooManyPixels", {"in.png", "out.raw"}, header_only(30000, 30000), 1,
       "tinctor-import: in.png has 30000 x 30000 pixels, more than the 715827882 TINCTOR takes\n"},
      // 14322 x 49981 is 715827882, the most TINCTOR takes: one row more is refused, and the
      // picture at the limit is read (and found to hold no rows).
      {"OneRowTooMany", {"in.png", "out.raw"}, header_only(14322, 49982), 1,
       "tinctor-import: in.png has 14322 x 49982 pixels, more than the 715827882 TINCTOR takes\n"},
      {"AtTheLimitButEmpty", {"in.png", "out.raw"}, header_only(14322, 49981), 1,
       "tinctor-import: in.png is a damaged PNG picture (Not enough image data)\n"},
      // Damage libpng reports only as a warning, or not at all.
      {"PaletteIndexBeyondThePalette", {"in.png", "out.raw"}, palette_picture(two_colours, "", "", ""), 1,
       "tinctor-import: in.png is a damaged PNG picture (palette index 2 beyond the palette's 2 entries)\n"},
      {"TransparencyLongerThanThePalette", {"in.png", "out.raw"},
       palette_picture(three_colours, "", chunk("tRNS", std::string(4, '\0')), ""), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: invalid)\n"},
      {"TransparencyEmpty", {"in.png", "out.raw"}, palette_picture(three_colours, "", chunk("tRNS", ""), ""), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: invalid)\n"},
      {"TransparencyBeforeThePalette", {"in.png", "out.raw"},
       palette_picture(three_colours, chunk("tRNS", std::string(1, '\0')), "", ""), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: out of place)\n"},
      {"TransparencyAfterTheImageData", {"in.png", "out.raw"},
       palette_picture(three_colours, "", "", chunk("tRNS", std::string(1, '\0'))), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: out of place)\n"},
      {"TransparencyTwice", {"in.png", "out.raw"},
       palette_picture(three_colours, "", chunk("tRNS", std::string(1, '\0')) + chunk("tRNS", std::string(1, '\0')), ""),
       1, "tinctor-import: in.png is a damaged PNG picture (tRNS: duplicate)\n"},
      {"GreyKeyOfTheWrongLength", {"in.png", "out.raw"}, keyed_picture(PNG_COLOR_TYPE_GRAY, std::string(6, '\0')), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: invalid)\n"},
      {"TransparencyWithAnAlphaChannel", {"in.png", "out.raw"},
       signature + header_chunk(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA) + chunk("tRNS", std::string(6, '\0')) +
           image_chunk(std::string(9, '\0')) + end_chunk,
       1, "tinctor-import: in.png is a damaged PNG picture (tRNS: invalid with alpha channel)\n"},
      {"ColourKeyOfTheWrongLength", {"in.png", "out.raw"}, keyed_picture(PNG_COLOR_TYPE_RGB, std::string(2, '\0')), 1,
       "tinctor-import: in.png is a damaged PNG picture (tRNS: invalid)\n"},
      // Absurd: refused from the header, before anything large is set aside.
      {"WideBeyondTheBudget", {"in.png", "out.raw"}, wide, 1, over_budget_line(wide, 715827882, 1, false)},
      {"InterlacedBeyondTheBudget", {"in.png", "out.raw"}, interlaced, 1,
       over_budget_line(interlaced, 5000, 7000, true)},
      // The toner's rows of errors count: this picture is within the budget without them.
      {"WideDiffusedBeyondTheBudget", {"--dither=diffuse", "in.png", "out.raw"}, wide_rgba16, 1,
       over_budget_line(wide_rgba16, 4000000, 1, false, diffused)},
      {"WideWithinTheBudgetButEmpty", {"in.png", "out.raw"}, wide_rgba16, 1,
       "tinctor-import: in.png is a damaged PNG picture (Not enough image data)\n"},
      // And the palette mapper's, for a colour-indexed texture.
      {"WideDiffusedIndexedBeyondTheBudget", {"--format=ci4", "--dither=diffuse", "in.png", "out.raw"}, wide_indexed, 1,
       over_budget_line(wide_indexed, 2900000, 1, false, diffused_indexed)},
      {"InterlacedWithinTheBudgetButEmpty", {"in.png", "out.raw"},
       header_only(4096, 4096, 16, PNG_COLOR_TYPE_RGB_ALPHA, true), 1,
       "tinctor-import: in.png is a damaged PNG picture (Not enough image data)\n"},
      {"MoreThanMaxTexels", {"--max-texels=1599", "in.png", "out.raw"}, good, 1,
       "tinctor-import: in.png has 40 x 40 pixels, more than the 1599 of --max-texels\n"},
      {"NotPowerOfTwo", {"--power-of-two", "in.png", "out.raw"}, good, 1,
       "tinctor-import: in.png has 40 x 40 pixels, a side that is not a power of two (--power-of-two)\n"},
      // Each side on its own: a check that looked at one side twice would take these.
      {"HeightNotPowerOfTwo", {"--power-of-two", "in.png", "out.raw"}, picture_of(4, 3), 1,
       "tinctor-import: in.png has 4 x 3 pixels, a side that is not a power of two (--power-of-two)\n"},
      {"WidthNotPowerOfTwo", {"--power-of-two", "in.png", "out.raw"}, picture_of(3, 4), 1,
       "tinctor-import: in.png has 3 x 4 pixels, a side that is not a power of two (--power-of-two)\n"},
      {"OutputInMissingFolder", {"in.png", "no/such/out.raw"}, good, 1, "tinctor-import: cannot write no/such/out.raw",
       ENOENT},
      {"OutputIsAFolder", {"in.png", "."}, good, 1, "tinctor-import: cannot write .", EISDIR},
#if !defined(_WIN32)
      // Windows cannot open a folder as a file at all: "cannot open" there.
      {"PictureIsAFolder", {".", "out.raw"}, "", 1, "tinctor-import: cannot read .: it is a folder\n"},
      {"OutputDeviceFull", {"in.png", "/dev/full"}, good, 1, "tinctor-import: cannot write /dev/full", ENOSPC},
#endif
  };
  std::size_t row = 0;
  for (const bad_input& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder(std::string("Bad") + c.name);
    std::vector<std::string> left = {"out.raw"};
    if (!c.input.empty() || std::string(c.name) == "EmptyFile") {
      write_file(folder + "/in.png", c.input);
      left.insert(left.begin(), "in.png");
    }
    write_file(folder + "/out.raw", "old");
    // Refused the same way as texels (the argument slips have a table of their own).
    std::vector<std::vector<std::string>> runs = {c.arguments, c.arguments};
    runs.back().insert(runs.back().begin(), "--texels");
    // And in three other formats, in turn from row to row, so that every format meets most
    // kinds of damage; but where the memory a picture would take depends on the format.
    for (std::size_t k = 0; k < 3 && c.message.find(" which would take ") == std::string::npos; ++k) {
      const std::size_t others = std::size(tinctor::texture_formats) - 1;
      const tinctor::format_facts& format = tinctor::texture_formats[1 + (3 * row + k) % others];
      runs.push_back(c.arguments);
      runs.back().insert(runs.back().begin(), std::string("--format=") + format.name);
    }
    ++row;
    for (const std::vector<std::string>& arguments : runs) {
      SCOPED_TRACE(arguments.size() > c.arguments.size() ? arguments.front() : "raw");
      const launch::outcome r = run_in(folder, arguments);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.standard_output, "");
      if (c.reason != 0) {
        EXPECT_TRUE(companion::has_reason(r.standard_error, c.message, c.reason));
      } else {
        EXPECT_EQ(r.standard_error, c.message);
      }
      EXPECT_EQ(launch::read_file(folder + "/out.raw"), "old");
      EXPECT_EQ(names_in(folder), left);
    }
  }
}

// Several pictures whose outputs cannot all be written, or whose names clash: the exit status,
// the one message, and every file in the folder as it was, byte for byte, none added. A
// repeated name would have one output replace another, or a picture replaced before it is read.
TEST(ImportFormats, SeveralOutputsAreAllWrittenOrNoneIs) {
  const std::string usage =
      "usage: tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]... (tinctor-import --help lists them)\n";
  struct clash_case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string message;  // with a system's reason after it when `error` is not 0
    int error;
  };
  const std::vector<clash_case> cases = {
      {"LaterOutUnwritable", {"--palette=p.pal", "a.png", "a.ci4", "b.png", "nodir/b.ci4"}, 1,
       "tinctor-import: cannot write nodir/b.ci4", ENOENT},
      {"PaletteUnwritable", {"--palette=nodir/p.pal", "a.png", "a.ci4"}, 1, "tinctor-import: cannot write nodir/p.pal",
       ENOENT},
      {"DefaultPaletteUnwritable", {"a.png", "a.ci4"}, 1, "tinctor-import: cannot write a.ci4.pal", EISDIR},
      {"OutRepeated", {"--palette=p.pal", "a.png", "a.ci4", "b.png", "a.ci4"}, 2,
       "tinctor-import: a.ci4 is named twice: the OUT of a.png and the OUT of b.png\n" + usage, 0},
      {"PaletteIsAnOut", {"--palette=a.ci4", "a.png", "a.ci4"}, 2,
       "tinctor-import: a.ci4 is named twice: the OUT of a.png and --palette\n" + usage, 0},
      {"PaletteIsAPicture", {"--palette=b.png", "a.png", "a.ci4", "b.png", "b.ci4"}, 2,
       "tinctor-import: b.png is named twice: a PICTURE and --palette\n" + usage, 0},
      {"OutIsALaterPicture", {"--palette=p.pal", "a.png", "b.png", "b.png", "b.ci4"}, 2,
       "tinctor-import: b.png is named twice: the OUT of a.png and a PICTURE\n" + usage, 0},
      {"OutIsItsPicture", {"a.png", "a.png"}, 2, "tinctor-import: a.png is named twice: a PICTURE and the OUT of a.png\n" + usage,
       0},
      {"DefaultPaletteIsThePicture", {"a.ci4.pal", "a.ci4"}, 2,
       "tinctor-import: a.ci4.pal is named twice: a PICTURE and its palette\n" + usage, 0},
      {"OutUnderTwoSpellings", {"--palette=p.pal", "a.png", "a.ci4", "b.png", "./a.ci4"}, 2,
       "tinctor-import: a.ci4 and ./a.ci4 are the same file: the OUT of a.png and the OUT of b.png\n" + usage, 0},
      {"PictureUnderTwoSpellings", {"a.png", "./a.png"}, 2,
       "tinctor-import: a.png and ./a.png are the same file: a PICTURE and the OUT of a.png\n" + usage, 0},
  };
  const std::vector<std::pair<std::string, std::string>> old = {
      {"a.ci4", "old a"}, {"a.png", picture_of(4, 4)}, {"b.ci4", "old b"}, {"b.png", picture_of(8, 2)}, {"p.pal", "old p"}};
  for (const clash_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder(std::string("Clash") + c.name);
    std::vector<std::string> names;
    for (const auto& file : old) {
      write_file(folder + "/" + file.first, file.second);
      names.push_back(file.first);
    }
    // A folder where the default palette would go.
    fs::create_directory(folder + "/a.ci4.pal");
    names.push_back("a.ci4.pal");
    std::sort(names.begin(), names.end());
    std::vector<std::string> arguments = {"--format=ci4"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const launch::outcome r = run_in(folder, arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.standard_output, "");
    if (c.error != 0) {
      EXPECT_TRUE(companion::has_reason(r.standard_error, c.message, c.error)) << r.standard_error;
    } else {
      EXPECT_EQ(r.standard_error, c.message);
    }
    for (const auto& file : old) EXPECT_TRUE(launch::read_file(folder + "/" + file.first) == file.second) << file.first;
    EXPECT_EQ(names_in(folder), names);
  }
}

#if !defined(_WIN32)
// Permissions, seen by a user who is not root: a picture it may not read, an output in a folder
// it may not write to.
TEST(Import, RefusedPathsGetOneMessageAndKeepTheOldOutput) {
  {
    const std::string why_not = launch::why_runs_cannot_be_unprivileged();
    if (!why_not.empty()) GTEST_SKIP() << why_not;
  }
  struct refused_case {
    const char* name;
    fs::perms picture_mode;
    std::string message;
  };
  const std::vector<refused_case> cases = {
      {"PictureUnreadable", fs::perms::none, "tinctor-import: cannot open in.png"},
      // The folder and out.raw are root's, readable by all, writable by root alone.
      {"OutputUnwritable", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
       "tinctor-import: cannot write out.raw"},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder(std::string("Refused") + c.name);
    fs::permissions(fs::path(folder).parent_path().parent_path(), fs::perms::owner_all | fs::perms::group_read |
                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    write_file(folder + "/in.png", good_png());
    write_file(folder + "/out.raw", "old");
    fs::permissions(folder + "/in.png", c.picture_mode);
    launch::options o;
    o.arguments = {"in.png", "out.raw"};
    o.directory = folder;
    o.as_unprivileged_user = true;
    const launch::outcome r = launch::run(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standard_output, "");
    EXPECT_TRUE(companion::has_reason(r.standard_error, c.message, EACCES));
    EXPECT_EQ(launch::read_file(folder + "/out.raw"), "old");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.png", "out.raw"}));
  }
}
#endif

// Takes the rows into memory, or refuses them from the `refuse_at`-th call of rows() on.
class collecting_sink final : public tinctor::picture_sink {
 public:
  explicit collecting_sink(int refuse_at = 0) : refuse_at_(refuse_at) {}
  bool begin(const tinctor::picture_facts& facts) override {
    ++begun;
    width = facts.width;
    return true;
  }
  // TINCTOR's source: the first three bytes of each pixel.
  bool rows(const unsigned char* ready, std::uint32_t count) override {
    if (++calls == refuse_at_) return false;
    for (std::size_t i = 0; i < std::size_t{width} * count; ++i) {
      bytes.append(reinterpret_cast<const char*>(ready + 4 * i), 3);
    }
    return true;
  }
  int begun = 0;
  int calls = 0;
  std::uint32_t width = 0;
  std::string bytes;

 private:
  int refuse_at_;
};

TEST(ImportDecode, EachAllocationFailingIsOutOfMemory) {
  for (const char* name : {"Rgb8Tall", "Rgba16InterlacedGamma", "Palette2TransparentInterlaced"}) {
    SCOPED_TRACE(name);
    const auto kinds = test_pictures::every_kind();
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const description& d) { return d.name == name; });
    ASSERT_NE(kind, kinds.end());
    const samples s = test_pictures::make_samples(*kind);
    const std::string png = test_pictures::encode_png(s);
    const auto* data = reinterpret_cast<const unsigned char*>(png.data());
    bool swept = false;
    for (std::uint32_t nth = 1; nth < 200 && !swept; ++nth) {
      SCOPED_TRACE(nth);
      tinctor::sys::plan_fault({tinctor::sys::call::allocate, nth, ENOMEM, 1});
      collecting_sink sink;
      tinctor::decode_report report;
      const tinctor::decode_result result = tinctor::decode_picture(data, png.size(), {}, sink, report);
      swept = !tinctor::sys::fault_met();
      tinctor::sys::clear_fault();
      if (swept) {
        // Past the last allocation: the whole picture.
        EXPECT_GT(nth, 3u);
        EXPECT_EQ(result, tinctor::decode_result::done);
        EXPECT_TRUE(sink.bytes == expected(s, true).rgb);
      } else {
        EXPECT_EQ(result, tinctor::decode_result::out_of_memory);
      }
      EXPECT_LE(sink.begun, 1);
    }
    EXPECT_TRUE(swept);
  }
}

TEST(ImportDecode, RowsRefusedStopTheDecode) {
  // 200 rows of 1000 pixels go in pieces of 65 rows (64 Ki pixels): four calls.
  const samples s = test_pictures::make_samples({"tall", PNG_COLOR_TYPE_RGB, 8, false, false, false, 1000, 200});
  const std::string png = test_pictures::encode_png(s);
  const auto* data = reinterpret_cast<const unsigned char*>(png.data());
  for (const int refuse_at : {1, 2, 3}) {
    SCOPED_TRACE(refuse_at);
    collecting_sink sink(refuse_at);
    tinctor::decode_report report;
    EXPECT_EQ(tinctor::decode_picture(data, png.size(), {}, sink, report), tinctor::decode_result::stopped);
    EXPECT_EQ(sink.calls, refuse_at);
    EXPECT_TRUE(sink.bytes == expected(s, true).rgb.substr(0, std::size_t{3} * 1000 * 65 * static_cast<unsigned>(refuse_at - 1)));
  }
}

// A file larger than the budget is refused before it is read (a sparse file, so it costs nothing).
TEST(Import, FileBeyondTheBudgetIsNotRead) {
  const std::string folder = fresh_folder("FileBeyondTheBudget");
  write_file(folder + "/in.png", good_png());
  fs::resize_file(folder + "/in.png", tinctor::memory_budget + 1);
  // Read whole first, it would be refused for want of memory where the address space is small.
#if defined(_WIN32) || defined(TINCTOR_SANITIZED)
  const long long limits[] = {-1};  // no address-space limit there
#else
  const long long limits[] = {-1, 64LL << 20};
#endif
  for (const long long limit : limits) {
    SCOPED_TRACE(limit);
    const std::vector<std::string> arguments = {"--dither=diffuse", "in.png", "out.raw"};
    launch::outcome r;
    if (limit < 0) {
      r = run_in(folder, arguments);  // which takes Windows' CR LF too
    } else {
      launch::options o;
      o.arguments = arguments;
      o.directory = folder;
      o.address_space_limit = limit;
      r = launch::run(o);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standard_error,
              "tinctor-import: in.png holds 134217729 bytes, more than the 128 MiB a picture may take here\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"in.png"});
  }
}

// Darkness is judged on the toned pixel: (7,0,0), which the nearest rounding lifts to red
// level 1, stays red; what toning leaves at level 0 in all three is raised, and counted, or
// keyed; in the texels it stays opaque black.
TEST(Import, TonedPixelsAreJudgedDarkAfterToning) {
  const samples s = test_pictures::rgba8_row("Toned", {7, 0, 0, 255, 3, 3, 3, 255, 4, 4, 4, 255, 3, 3, 3, 255});
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"Raw", {"--round=nearest", "--verbose"}, std::string("\x08\x00\x00\x08\x08\x08\x08\x08\x08\x08\x08\x08", 12),
       raised_line("in.png", 2)},
      {"RawKeyed", {"--verbose", "--round=nearest", "--dark=key"},
       std::string("\x08\x00\x00\x00\x00\x00\x08\x08\x08\x00\x00\x00", 12), keyed_line("in.png", 2)},
      {"Texels", {"--round=nearest", "--texels", "--verbose"}, std::string("\x08\x01\x00\x01\x08\x43\x00\x01", 8), ""},
      {"TexelsKeyed", {"--dark=key", "--verbose", "--round=nearest", "--texels"},
       std::string("\x08\x01\x00\x00\x08\x43\x00\x00", 8), keyed_line("in.png", 2)},
      {"Intensity", {"--round=nearest", "--format=i4"}, std::string("\x00\x00", 2), ""},
  };
  const std::string folder = fresh_folder("TonedDark");
  write_file(folder + "/in.png", test_pictures::encode_png(s));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"in.png", "out"});
    const launch::outcome r = run_in(folder, arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.standard_error, c.message);
    EXPECT_TRUE(launch::read_file(folder + "/out") == c.bytes);
  }
}

// Text, profile and time chunks are skipped, not inflated: the picture comes out as without
// them, and decoding it takes no more allocations than the picture alone does.
TEST(Import, UnusedChunksAreSkippedUnread) {
  const samples s = test_pictures::make_samples({"text", PNG_COLOR_TYPE_RGB, 8});
  const std::string plain = test_pictures::encode_png(s);
  const std::string texts = with_text_chunks(plain, 1000, 64 << 10);
  const std::string folder = fresh_folder("UnusedChunks");
  write_file(folder + "/in.png", texts);
  const launch::outcome r = run_in(folder, {"in.png", "out.raw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standard_error, "");
  EXPECT_TRUE(launch::read_file(folder + "/out.raw") == expected(s, true).rgb);

  std::uint32_t allocations[2] = {0, 0};
  int at = 0;
  for (const std::string* png : {&plain, &texts}) {
    collecting_sink sink;
    tinctor::decode_report report;
    tinctor::sys::clear_fault();
    EXPECT_EQ(tinctor::decode_picture(reinterpret_cast<const unsigned char*>(png->data()), png->size(), {}, sink, report),
              tinctor::decode_result::done);
    allocations[at++] = tinctor::sys::uses(tinctor::sys::call::allocate);
  }
  EXPECT_EQ(allocations[1], allocations[0]);
}

// Image data too short for the pixels declared, or with a wrong checksum in any of its chunks,
// is refused before a row is decoded: the sink is never begun.
TEST(ImportDecode, ImageDataJudgedBeforeDecoding) {
  const std::string zero_rows(std::size_t{1000} * (1 + 3 * 4000), '\0');
  const std::string short_data =
      signature + header_chunk(4000, 4000, 8, PNG_COLOR_TYPE_RGB) + image_chunk(zero_rows) + end_chunk;
  std::string later_checksum = good_png();
  const std::size_t second = idat_start(later_checksum);
  later_checksum.insert(second + 12 + idat_length(later_checksum), chunk("IDAT", "") );
  later_checksum[later_checksum.find("IDAT", second + 8) + 4] ^= 0x01;  // the empty chunk's checksum
  const std::vector<std::pair<std::string, std::string>> cases = {
      {short_data, "Not enough image data"},
      {later_checksum, "IDAT: CRC error"},
  };
  for (const auto& [png, damage] : cases) {
    SCOPED_TRACE(damage);
    collecting_sink sink;
    tinctor::decode_report report;
    EXPECT_EQ(tinctor::decode_picture(reinterpret_cast<const unsigned char*>(png.data()), png.size(), {}, sink, report),
              tinctor::decode_result::damaged);
    EXPECT_EQ(report.damage, damage);
    EXPECT_EQ(sink.begun, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return companion::run_tests(argc, argv, "TINCTOR-IMPORT", "tinctor-import-", "TINCTOR", &other_programs);
}
