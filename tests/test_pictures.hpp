// PNG pictures made from known samples with libpng's writer, for the importer's tests and as
// the seeds of its fuzz target. What a picture should become is worked out from the samples,
// never by decoding the file.
#ifndef TINCTOR_TESTS_TEST_PICTURES_HPP
#define TINCTOR_TESTS_TEST_PICTURES_HPP

#include <array>
#include <string>
#include <vector>

namespace test_pictures {

struct description {
  std::string name;
  int colour_type;  // PNG_COLOR_TYPE_*
  int depth;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk: the palette's alphas, or a colour key
  bool gamma = false;         // gAMA, cHRM and iCCP chunks, far from sRGB, which would show if applied
  unsigned width = 13;        // odd, so that packed rows end inside a byte
  unsigned height = 7;
};

struct samples {
  description what;
  unsigned channels = 0;         // stored per pixel: 1 palette or grey, 2 grey+alpha, 3, 4
  std::vector<unsigned> values;  // width * height * channels, as stored (palette: indices)
  std::vector<std::array<unsigned, 3>> palette;
  std::vector<unsigned> palette_alpha;  // the tRNS chunk of a palette; may be shorter
  std::array<unsigned, 3> key{};        // the tRNS colour key (grey: the first only)
};

unsigned channels_of(int colour_type);

// Samples that reach every value of a small depth and, at 8 and 16 bits, both sides of the
// rounding and alpha thresholds; the first pixels are black, near-black, and the key colour.
samples make_samples(const description& what);

// The picture as a PNG file; empty if libpng refused to write it.
std::string encode_png(const samples& s);

// One of each colour type and depth, interlaced and not, with and without transparency and
// gamma, and pictures tall and wide enough to be written in several pieces.
std::vector<description> every_kind();

// Pictures made for the dark rule: black, near black and the darkest grey that stays opaque,
// on both sides of the alpha threshold and of the 16-bit rounding.
samples dark_rgba8();
samples dark_rgba16();
samples dark_rgb8();
samples one_dark_grey();

// One row of 8-bit RGBA pixels, given sample by sample.
samples rgba8_row(const std::string& name, std::vector<unsigned> values);

// Opaque 8-bit colours, `width` a row, stored as the colour type and depth say: 16-bit
// samples as v * 257, fewer bits as v / (255 / top) (so the colours must be multiples of that),
// grey from red, alpha 255 or 65535, a palette of the colours met in order.
samples opaque_picture(int colour_type, int depth, const std::vector<std::array<unsigned, 3>>& colours,
                       unsigned width);

}  // namespace test_pictures

#endif
