// The toner against a plain reference written here from the rules (whole-picture arrays, levels
// found by search, the matrix built by its recursion), on pictures of pseudo-random content from
// a generator of our own, so that every platform's build checks the very same bytes; and the
// properties the importer relies on: transparent pixels, dark pixels, the seamless tiling of the
// ordered pattern, the nearest rounding at the boundaries of the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "import/dither.hpp"
#include "store/system_calls.hpp"
#include "support/numbers.hpp"

namespace {

using tinctor::dither_mode;
using tinctor::pixel_toner;
using tinctor::rounding;
using tinctor::tone_settings;

struct picture {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<unsigned char> rgba;  // 4 * width * height
  unsigned char* at(unsigned x, unsigned y) { return &rgba[4 * (std::size_t{y} * width + x)]; }
};

using support::numbers;

enum class content { noise, gradient, dark, flat };

// Noise reaches every value; gradients and flat areas carry error along; dark pictures sit
// where an opaque pixel could be taken for the transparent texel.
picture make_picture(unsigned width, unsigned height, content kind, unsigned transparent_percent,
                     std::uint64_t seed) {
  numbers random{seed};
  picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(std::size_t{4} * width * height);
  const unsigned flat[3] = {random.below(256), random.below(256), random.below(256)};
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      unsigned char* px = p.at(x, y);
      for (unsigned c = 0; c < 3; ++c) {
        unsigned v = 0;
        switch (kind) {
          case content::noise: v = random.below(256); break;
          case content::gradient: v = (x * 255 / (width > 1 ? width - 1 : 1) + 37 * c + y) % 256; break;
          case content::dark: v = random.below(13); break;
          case content::flat: v = flat[c]; break;
        }
        px[c] = static_cast<unsigned char>(v);
      }
      px[3] = random.below(100) < transparent_percent ? 0 : 255;
    }
  }
  return p;
}

// ---- The reference -------------------------------------------------------------------------

// A level of `bits` bits as the console shows it: its bits repeated from the top.
unsigned shown(unsigned v, unsigned bits = 5) {
  switch (bits) {
    case 3: return v * 36 + v / 2;
    case 4: return v * 17;
    default: return v * 8 + v / 4;
  }
}

// The level whose shown value is nearest; of two as near, the brighter. In sixteenths.
unsigned nearest_level_fine(int target, unsigned bits = 5) {
  unsigned best = 0;
  for (unsigned v = 1; v < 1u << bits; ++v) {
    if (std::abs(target - 16 * static_cast<int>(shown(v, bits))) <=
        std::abs(target - 16 * static_cast<int>(shown(best, bits)))) {
      best = v;
    }
  }
  return best;
}

unsigned bayer(unsigned size, unsigned x, unsigned y) {
  if (size == 1) return 0;
  const unsigned half = size / 2;
  static const unsigned quarter[2][2] = {{0, 2}, {3, 1}};
  return 4 * bayer(half, x % half, y % half) + quarter[y / half][x / half];
}

unsigned ordered_reference(unsigned c, unsigned x, unsigned y, unsigned bits) {
  const unsigned last = (1u << bits) - 1;
  unsigned low = 0;
  while (low < last && shown(low + 1, bits) <= c) ++low;
  if (low == last) return shown(last, bits);
  // The upper level where the component's place between the two exceeds (threshold + 1/2) / 64.
  const unsigned threshold = bayer(8, x % 8, y % 8);
  const bool up = (c - shown(low, bits)) * 128 > (2 * threshold + 1) * (shown(low + 1, bits) - shown(low, bits));
  return shown(up ? low + 1 : low, bits);
}

// value * weight / 16 to the nearest whole number, halves upwards.
int rounded_sixteenths(int value, int weight) { return static_cast<int>(std::floor(value * weight / 16.0 + 0.5)); }

std::vector<unsigned char> reference(picture p, const tone_settings& s, unsigned bits = 5) {
  std::vector<unsigned char> out(std::size_t{3} * p.width * p.height);
  const int w = static_cast<int>(p.width);
  const int h = static_cast<int>(p.height);
  std::vector<int> error(std::size_t{3} * p.width * p.height, 0);
  auto error_at = [&](int c, int x, int y) -> int& {
    return error[static_cast<std::size_t>((y * w + x) * 3 + c)];
  };
  for (int y = 0; y < h; ++y) {
    const bool forward = y % 2 == 0;
    for (int i = 0; i < w; ++i) {
      const int x = forward ? i : w - 1 - i;
      const unsigned char* in = p.at(static_cast<unsigned>(x), static_cast<unsigned>(y));
      unsigned char* o = &out[3 * (static_cast<std::size_t>(y) * p.width + static_cast<std::size_t>(x))];
      for (int c = 0; c < 3; ++c) {
        if (in[3] == 0) {
          o[c] = 0;
          continue;
        }
        if (s.dither == dither_mode::ordered) {
          o[c] = static_cast<unsigned char>(
              ordered_reference(in[c], static_cast<unsigned>(x), static_cast<unsigned>(y), bits));
        } else if (s.dither == dither_mode::diffuse) {
          int target = 16 * in[c] + error_at(c, x, y);
          if (target < 0) target = 0;
          if (target > 16 * 255) target = 16 * 255;
          const unsigned v = nearest_level_fine(target, bits);
          o[c] = static_cast<unsigned char>(shown(v, bits));
          const int e = target - 16 * static_cast<int>(shown(v, bits));
          const int d = forward ? 1 : -1;
          // Half to the next pixel, a quarter below the one behind, the rest below.
          const int ahead = rounded_sixteenths(e, 8);
          const int behind = rounded_sixteenths(e, 4);
          const struct { int dx, dy, amount; } sends[] = {{d, 0, ahead}, {-d, 1, behind}, {0, 1, e - ahead - behind}};
          for (const auto& send : sends) {
            const int tx = x + send.dx;
            const int ty = y + send.dy;
            if (tx >= 0 && tx < w && ty < h) error_at(c, tx, ty) += send.amount;
          }
        } else if (s.round == rounding::nearest) {
          o[c] = static_cast<unsigned char>(shown(nearest_level_fine(16 * in[c], bits), bits));
        } else {
          o[c] = in[c];
        }
      }
    }
  }
  return out;
}

// ---- Running the toner ---------------------------------------------------------------------

// The rows in pieces of varying size (1..`piece` rows; 0: all at once).
std::vector<unsigned char> tone(const picture& p, const tone_settings& s, unsigned piece = 0,
                                std::uint64_t seed = 1, unsigned bits = 5) {
  std::vector<unsigned char> out(std::size_t{3} * p.width * p.height + 1, 0xa5);
  pixel_toner toner;
  EXPECT_TRUE(toner.begin(p.width, s, bits));
  numbers random{seed};
  for (unsigned y = 0; y < p.height;) {
    unsigned count = piece == 0 ? p.height : 1 + random.below(piece);
    if (count > p.height - y) count = p.height - y;
    toner.rows(&p.rgba[std::size_t{4} * p.width * y], count, &out[std::size_t{3} * p.width * y]);
    y += count;
  }
  EXPECT_EQ(out.back(), 0xa5) << "written past the rows";
  out.pop_back();
  return out;
}

// The same, each pixel toned over its own components, as the importer's pixel rules tone it.
std::vector<unsigned char> tone_in_place(picture p, const tone_settings& s, unsigned bits) {
  pixel_toner toner;
  EXPECT_TRUE(toner.begin(p.width, s, bits));
  for (unsigned y = 0; y < p.height; y += 2) {
    toner.rows_in_place(&p.rgba[std::size_t{4} * p.width * y], y + 1 < p.height ? 2 : 1);
  }
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) out.insert(out.end(), &p.rgba[i], &p.rgba[i] + 3);
  return out;
}

std::string name_of(const tone_settings& s) {
  const char* dither[] = {"none", "ordered", "diffuse"};
  return std::string(dither[static_cast<int>(s.dither)]) + (s.round == rounding::nearest ? "+nearest" : "+truncate");
}

const tone_settings every_setting[] = {
    {dither_mode::none, rounding::truncate},    {dither_mode::none, rounding::nearest},
    {dither_mode::ordered, rounding::truncate}, {dither_mode::ordered, rounding::nearest},
    {dither_mode::diffuse, rounding::truncate}, {dither_mode::diffuse, rounding::nearest},
};

bool on_a_level(unsigned char value) { return value == shown(value >> 3u); }

TEST(Toner, MatchesTheReferenceOnEveryKindOfPicture) {
  const struct {
    unsigned width, height;
    content kind;
    unsigned transparent_percent;
  } cases[] = {
      {1, 1, content::noise, 0},      {1, 9, content::gradient, 0}, {9, 1, content::gradient, 0},
      {13, 7, content::noise, 0},     {13, 7, content::noise, 30},  {64, 33, content::gradient, 0},
      {64, 33, content::gradient, 10}, {37, 40, content::dark, 0},  {37, 40, content::dark, 50},
      {40, 24, content::flat, 0},     {40, 24, content::flat, 5},   {200, 3, content::noise, 100},
  };
  std::uint64_t seed = 19;
  for (const auto& c : cases) {
    const picture p = make_picture(c.width, c.height, c.kind, c.transparent_percent, ++seed);
    // The 16-bit texels' five bits a component, and the intensity formats' four and three.
    for (const unsigned bits : {5u, 4u, 3u}) {
      for (const tone_settings& s : every_setting) {
        SCOPED_TRACE(name_of(s) + " at " + std::to_string(bits) + " bits on " + std::to_string(c.width) + " x " +
                     std::to_string(c.height) + " kind " + std::to_string(static_cast<int>(c.kind)) + ", " +
                     std::to_string(c.transparent_percent) + "% transparent");
        const std::vector<unsigned char> expected = reference(p, s, bits);
        const std::vector<unsigned char> got = tone(p, s, 3, seed, bits);
        ASSERT_EQ(got, expected);
        // The same bytes again, from a toner used before, and with the rows in other pieces.
        EXPECT_EQ(tone(p, s, 0, 1, bits), got);
        EXPECT_EQ(tone(p, s, 1, 1, bits), got);
        EXPECT_EQ(tone_in_place(p, s, bits), got);
        for (std::size_t i = 0; i < got.size(); ++i) {
          const unsigned char* in = &p.rgba[i / 3 * 4];
          if (in[3] == 0) {
            ASSERT_EQ(got[i], 0) << "transparent pixel " << i / 3;
          } else if (s.dither != dither_mode::none || s.round == rounding::nearest) {
            ASSERT_EQ(got[i], shown(unsigned{got[i]} >> (8 - bits), bits)) << "component " << i << " is " << int{got[i]};
          }
        }
      }
    }
  }
}

TEST(Toner, ReusedForAnotherPictureStartsAfresh) {
  const picture first = make_picture(30, 20, content::gradient, 0, 5);
  const picture second = make_picture(17, 11, content::noise, 10, 6);
  for (const tone_settings& s : every_setting) {
    SCOPED_TRACE(name_of(s));
    pixel_toner toner;
    std::vector<unsigned char> out(3 * 30 * 20);
    ASSERT_TRUE(toner.begin(30, s));
    toner.rows(first.rgba.data(), 20, out.data());
    // A second picture of another width and an odd number of rows from the first.
    ASSERT_TRUE(toner.begin(17, s));
    out.assign(3 * 17 * 11, 0);
    toner.rows(second.rgba.data(), 11, out.data());
    EXPECT_EQ(out, reference(second, s));
  }
}

// The diffusion's error rows are its only memory: when they cannot be had, begin() says so, and
// the toner then works once they can. The other modes ask for none.
TEST(Toner, MemoryThatCannotBeHadIsReported) {
  const picture p = make_picture(21, 9, content::gradient, 10, 3);
  const tone_settings diffuse{dither_mode::diffuse, rounding::truncate};
  pixel_toner toner;
  tinctor::sys::plan_fault({tinctor::sys::call::allocate, 1, ENOMEM, 1});
  const bool begun = toner.begin(p.width, diffuse);
  const bool met = tinctor::sys::fault_met();
  tinctor::sys::clear_fault();
  EXPECT_TRUE(met);
  EXPECT_FALSE(begun);
  ASSERT_TRUE(toner.begin(p.width, diffuse));
  std::vector<unsigned char> out(3 * 21 * 9);
  toner.rows(p.rgba.data(), p.height, out.data());
  EXPECT_EQ(out, reference(p, diffuse));
  for (const tone_settings& s : every_setting) {
    if (s.dither == dither_mode::diffuse) continue;
    tinctor::sys::clear_fault();
    EXPECT_TRUE(toner.begin(p.width, s));
    EXPECT_EQ(tinctor::sys::uses(tinctor::sys::call::allocate), 0u) << name_of(s);
  }
}

// A transparent cross splits the picture into four; what happens in one part, or under the
// transparent pixels, cannot reach another part.
TEST(Toner, TransparentPixelsNeitherTakeNorSpreadError) {
  const unsigned w = 40;
  const unsigned h = 33;
  const unsigned column = 17;
  const unsigned row = 15;  // odd, so the parts below start on an even row
  for (const tone_settings& s : every_setting) {
    SCOPED_TRACE(name_of(s));
    picture a = make_picture(w, h, content::gradient, 0, 7);
    picture b = make_picture(w, h, content::noise, 0, 8);
    for (unsigned y = 0; y < h; ++y) {
      for (unsigned x = 0; x < w; ++x) {
        if (x == column || y == row) {
          a.at(x, y)[3] = 0;
          b.at(x, y)[3] = 0;  // with other colours under them
        } else if (x > column && y > row) {
          // Only the bottom right part differs: noise, against the gradient elsewhere.
        } else {
          std::copy(a.at(x, y), a.at(x, y) + 4, b.at(x, y));
        }
      }
    }
    const std::vector<unsigned char> ta = tone(a, s);
    const std::vector<unsigned char> tb = tone(b, s);
    for (unsigned y = 0; y < h; ++y) {
      for (unsigned x = 0; x < w; ++x) {
        if (x > column && y > row) continue;
        const std::size_t i = 3 * (std::size_t{y} * w + x);
        for (unsigned c = 0; c < 3; ++c) ASSERT_EQ(ta[i + c], tb[i + c]) << "at " << x << "," << y;
      }
    }
    // And the part alone, as a picture of its own, comes out as it does inside the whole.
    picture part;
    part.width = w - column - 1;
    part.height = h - row - 1;
    for (unsigned y = row + 1; y < h; ++y) part.rgba.insert(part.rgba.end(), b.at(column + 1, y), b.at(w - 1, y) + 4);
    const std::vector<unsigned char> alone = tone(part, s);
    if (s.dither == dither_mode::ordered) continue;  // the matrix is anchored at the corner of each
    for (unsigned y = 0; y < part.height; ++y) {
      for (unsigned x = 0; x < part.width; ++x) {
        const std::size_t inside = 3 * (std::size_t{y + row + 1} * w + x + column + 1);
        const std::size_t own = 3 * (std::size_t{y} * part.width + x);
        for (unsigned c = 0; c < 3; ++c) ASSERT_EQ(tb[inside + c], alone[own + c]) << "at " << x << "," << y;
      }
    }
  }
}

// An opaque pixel made 0,0,0 would become the transparent texel; it happens only to pixels
// that are dark in every component. The diffusion lowers a component by at most 4.5 (half the
// widest gap between levels, as the parts of the error sent to one pixel add up at most), so 9
// and above stay lit.
TEST(Toner, OpaquePixelsGoBlackOnlyWhenDark) {
  const struct {
    tone_settings settings;
    unsigned darkest_lit;  // a component at or above this is never made 0
  } cases[] = {
      {{dither_mode::none, rounding::truncate}, 1}, {{dither_mode::none, rounding::nearest}, 4},
      {{dither_mode::ordered, rounding::truncate}, 8}, {{dither_mode::diffuse, rounding::nearest}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(name_of(c.settings));
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      picture p = make_picture(31, 17, seed % 2 ? content::dark : content::noise, 0, seed);
      // Dark pixels among bright ones, whose error is the largest.
      for (std::size_t i = 0; i < p.rgba.size(); i += 4 * 3) p.rgba[i + seed % 3] = seed % 2 ? 255 : 4;
      const std::vector<unsigned char> out = tone(p, c.settings);
      unsigned blacks = 0;
      for (std::size_t i = 0; i < out.size(); i += 3) {
        if (out[i] != 0 || out[i + 1] != 0 || out[i + 2] != 0) continue;
        ++blacks;
        const unsigned char* in = &p.rgba[i / 3 * 4];
        for (unsigned k = 0; k < 3; ++k) ASSERT_LT(in[k], c.darkest_lit) << "pixel " << i / 3;
      }
      if (c.darkest_lit > 1 && seed == 1) {
        EXPECT_GT(blacks, 0u) << "the dark picture should reach 0,0,0";
      }
    }
  }
}

// A texture whose sides are multiples of the matrix, tiled 2 x 2, is toned as the tiling of the
// toned texture: no seam at the joins.
TEST(Toner, OrderedTextureTilesWithoutASeam) {
  const struct {
    unsigned width, height;
  } sizes[] = {{8, 8}, {16, 8}, {8, 24}, {32, 32}};
  for (const auto& size : sizes) {
    for (const rounding round : {rounding::truncate, rounding::nearest}) {
      const tone_settings s{dither_mode::ordered, round};
      const picture texture = make_picture(size.width, size.height, content::gradient, 5, size.width + size.height);
      picture tiled;
      tiled.width = 2 * size.width;
      tiled.height = 2 * size.height;
      for (unsigned y = 0; y < tiled.height; ++y) {
        for (unsigned half = 0; half < 2; ++half) {
          const unsigned char* from = &texture.rgba[std::size_t{4} * size.width * (y % size.height)];
          tiled.rgba.insert(tiled.rgba.end(), from, from + 4 * size.width);
        }
      }
      const std::vector<unsigned char> one = tone(texture, s);
      const std::vector<unsigned char> four = tone(tiled, s, 5);
      for (unsigned y = 0; y < tiled.height; ++y) {
        for (unsigned x = 0; x < tiled.width; ++x) {
          for (unsigned c = 0; c < 3; ++c) {
            ASSERT_EQ(four[3 * (std::size_t{y} * tiled.width + x) + c],
                      one[3 * (std::size_t{y % size.height} * size.width + x % size.width) + c])
                << size.width << " x " << size.height << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// The threshold the quality measurement's yardstick borrows is the matrix the reference builds,
// repeated every 8 pixels.
TEST(Toner, OrderedThresholdIsBayersMatrix) {
  for (std::uint32_t y = 0; y < 24; ++y) {
    for (std::uint32_t x = 0; x < 24; ++x) EXPECT_EQ(tinctor::ordered_threshold(x, y), bayer(8, x % 8, y % 8)) << x << "," << y;
  }
  EXPECT_EQ(tinctor::ordered_threshold(4294967295u, 4294967295u), bayer(8, 7, 7));
}

// A flat area keeps its mean: over each 8 x 8 block exactly, for the ordered pattern, and to
// within a small part of a level, for the diffusion, which also loses error at the edges.
TEST(Toner, FlatAreasKeepTheirMean) {
  for (unsigned value = 0; value < 256; ++value) {
    picture p = make_picture(64, 64, content::flat, 0, 1);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = static_cast<unsigned char>(value);
    const std::vector<unsigned char> ordered = tone(p, {dither_mode::ordered, rounding::truncate});
    long sum = 0;
    for (unsigned y = 0; y < 8; ++y) {
      for (unsigned x = 0; x < 8; ++x) sum += ordered[3 * (std::size_t{y} * 64 + x)];
    }
    // The pattern's 64 thresholds split each gap of 8 or 9 into steps of 1/8 or 9/64.
    EXPECT_NEAR(static_cast<double>(sum) / 64, value, 9.0 / 64 + 1e-9) << "ordered, " << value;
    const std::vector<unsigned char> diffused = tone(p, {dither_mode::diffuse, rounding::truncate});
    sum = 0;
    for (unsigned y = 8; y < 56; ++y) {
      for (unsigned x = 8; x < 56; ++x) sum += diffused[3 * (std::size_t{y} * 64 + x)];
    }
    EXPECT_NEAR(static_cast<double>(sum) / (48 * 48), value, 0.25) << "diffuse, " << value;
  }
}

// The nearest level at and around each boundary between two levels, and then every value
// against a search for the nearest.
TEST(Toner, NearestRoundingAtTheBoundaries) {
  const struct {
    unsigned char in, out;
  } cases[] = {
      {0, 0},     {3, 0},     {4, 8},      // 0 and 8: halfway goes to the brighter
      {8, 8},     {11, 8},    {12, 16},    {16, 16},
      {24, 24},   {28, 24},   {29, 33},    // a gap of 9: no value halfway
      {33, 33},   {36, 33},   {37, 41},
      {123, 123}, {127, 123}, {128, 132},  // 15 and 16 either side of the middle
      {247, 247}, {250, 247}, {251, 255},  {255, 255},
  };
  for (const auto& c : cases) {
    picture p = make_picture(1, 1, content::flat, 0, 1);
    p.rgba = {c.in, c.in, c.in, 255};
    const std::vector<unsigned char> out = tone(p, {dither_mode::none, rounding::nearest});
    EXPECT_EQ(out, std::vector<unsigned char>(3, c.out)) << "from " << int{c.in};
  }
  picture all;
  all.width = 256;
  all.height = 1;
  for (unsigned v = 0; v < 256; ++v) all.rgba.insert(all.rgba.end(), {static_cast<unsigned char>(v), 0, 255, 255});
  const std::vector<unsigned char> out = tone(all, {dither_mode::none, rounding::nearest});
  for (unsigned v = 0; v < 256; ++v) {
    const unsigned got = out[3 * v];
    unsigned nearest_distance = 255;
    for (unsigned level = 0; level < 32; ++level) {
      nearest_distance = std::min(nearest_distance, static_cast<unsigned>(std::abs(static_cast<int>(shown(level)) - static_cast<int>(v))));
    }
    EXPECT_TRUE(on_a_level(static_cast<unsigned char>(got))) << v;
    EXPECT_EQ(static_cast<unsigned>(std::abs(static_cast<int>(got) - static_cast<int>(v))), nearest_distance) << v;
    EXPECT_EQ(out[3 * v + 1], 0);
    EXPECT_EQ(out[3 * v + 2], 255);
  }
}

}  // namespace
