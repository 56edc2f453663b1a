#include "test_pictures.hpp"

#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace test_pictures {

namespace {

// Small depths list every value they can hold. The others take both ends and the neighbours of
// rounding steps: 1927 / 257 is 7.498 and 1928 / 257 is 7.502, so these two part into 7 and 8 when
// brought to 8 bits, as 128 and 129 part into 0 and 1.
std::vector<unsigned> values_for(int depth) {
  switch (depth) {
    case 1:
      return {0, 1};
    case 2:
      return {0, 1, 2, 3};
    case 4:
      return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    case 8:
      return {0, 1, 7, 8, 127, 128, 254, 255, 3, 200, 64, 31, 99};
    default:
      return {0, 1, 128, 129, 1927, 1928, 32767, 32768, 65534, 65535, 257, 300, 40000, 2056};
  }
}

struct written {
  std::string* out;
};

// libpng calls this for each run of bytes it puts out. The pointer given to png_set_write_fn comes
// back here and leads to the caller's string, so that object must outlive the writing.
extern "C" void append(png_structp png, png_bytep data, png_size_t size) {
  auto* w = static_cast<written*>(png_get_io_ptr(png));
  w->out->append(reinterpret_cast<const char*>(data), size);
}

// Must be given although it does nothing: with a null flush function libpng falls back on its
// stdio one, which would take the io pointer for a FILE.
extern "C" void no_flush(png_structp) {}

// A colour profile with a header and no tags, which libpng takes as a profile.
png_byte profile[132];
std::size_t profile_size = 0;

// The colour space has to agree with the picture, since libpng refuses a grey profile in a colour
// PNG and an RGB one in a grey PNG.
void make_profile(bool grey) {
  auto put = [](std::size_t at, const char* four) {
    for (std::size_t i = 0; i < 4; ++i) profile[at + i] = static_cast<png_byte>(four[i]);
  };
  // Most significant byte first, whatever the machine: the size, 132, becomes 00 00 00 84.
  auto put32 = [](std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) profile[at + i] = static_cast<png_byte>(v >> (24 - 8 * i));
  };
  for (png_byte& b : profile) b = 0;
  put32(0, sizeof profile);
  put32(8, 0x02100000);
  put(12, "mntr");
  put(16, grey ? "GRAY" : "RGB ");
  put(20, "XYZ ");
  put(36, "acsp");
  put32(68, 0x0000F6D6);  // the D50 white point
  put32(72, 0x00010000);
  put32(76, 0x0000D32D);
  profile_size = sizeof profile;
}

// Everything in the frame of setjmp is plain, so libpng's error jump skips nothing.
bool write_png(const samples& s, png_bytepp rows, const png_color* palette, const png_byte* alpha,
               const png_color_16* key, std::string* out) {
  written w{out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  // An error in any libpng call below comes back here with a nonzero value, skips the block and
  // goes on to the clean-up.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &w, append, no_flush);
    png_set_IHDR(png, info, s.what.width, s.what.height, s.what.depth, s.what.colour_type,
                 s.what.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, palette, static_cast<int>(s.palette.size()));
    if (s.what.transparency) {
      if (s.what.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, alpha, static_cast<int>(s.palette_alpha.size()), nullptr);
      } else {
        png_set_tRNS(png, info, nullptr, 0, key);
      }
    }
    // A file gamma of 0.2 is far from the usual 1/2.2, so a reader that applied it would return
    // other samples than the stored ones.
    if (s.what.gamma) {
      png_set_gAMA(png, info, 0.2);
      png_set_cHRM(png, info, 0.3, 0.3, 0.7, 0.3, 0.2, 0.7, 0.1, 0.1);
      png_set_iCCP(png, info, "bare", PNG_COMPRESSION_TYPE_BASE, profile, static_cast<png_uint_32>(profile_size));
    }
    png_write_info(png, info);
    // Whole rows are given even for an interlaced picture; png_write_image makes the Adam7 passes
    // itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    // Set after the last call that can jump, so after an error it still holds the false from
    // before setjmp.
    ok = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

}  // namespace

// Samples per pixel as stored: a palette index counts as one, like a plain grey sample.
unsigned channels_of(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

samples make_samples(const description& what) {
  samples s;
  s.what = what;
  s.channels = channels_of(what.colour_type);
  const bool palette = what.colour_type == PNG_COLOR_TYPE_PALETTE;
  const unsigned pixels = what.width * what.height;
  if (palette) {
    // At 8 bits the palette stops at 200 of the 256 possible entries, so indices run from 0 to
    // 199.
    const unsigned entries = what.depth == 8 ? 200 : 1u << what.depth;
    for (unsigned k = 0; k < entries; ++k) s.palette.push_back({k * 37 % 256, k * 91 % 256, k * 53 % 256});
    s.palette[1] = {5, 2, 7};
    const std::vector<unsigned> alphas = {255, 255, 0, 127, 128, 77};
    // The list may be shorter than the palette, and PNG takes the entries past its end as opaque.
    // Two entries get 255, 255; four get 255, 255, 0, 127; larger palettes get all six.
    if (what.transparency) {
      s.palette_alpha.assign(alphas.begin(), alphas.begin() + static_cast<long>(std::min<std::size_t>(entries, alphas.size())));
    }
  }
  std::vector<unsigned> table;
  if (palette) {
    for (unsigned k = 0; k < s.palette.size(); ++k) table.push_back(k);
  } else {
    table = values_for(what.depth);
  }
  const unsigned top = (1u << what.depth) - 1;
  for (unsigned i = 0; i < pixels; ++i) {
    for (unsigned c = 0; c < s.channels; ++c) {
      // The last term is the row number times 5, as the division comes first. At 8 bits and a
      // width of 1000, channel 1 of pixel 1001 gives 7007 + 3 + 5 = 7015, and 7015 % 13 = 8 picks
      // the value 3.
      const std::size_t pick = (std::size_t{i} * 7 + c * 3 + i / what.width * 5) % table.size();
      s.values.push_back(table[pick]);
    }
  }
  // Overwrites one pixel and makes it opaque where there is an alpha channel. A pixel past the end
  // is passed over, which a picture of one pixel relies on.
  auto set_pixel = [&](unsigned i, std::array<unsigned, 4> v) {
    if (i >= pixels) return;
    const bool has_alpha = s.channels == 2 || s.channels == 4;
    const unsigned colours = has_alpha ? s.channels - 1 : s.channels;
    for (unsigned c = 0; c < colours; ++c) s.values[i * s.channels + c] = v[c];
    if (has_alpha) s.values[i * s.channels + colours] = top;
  };
  if (palette) {
    // Entry 0 comes out of the formula as black and entry 1 was set to 5, 2, 7, so both first
    // pixels are dark.
    set_pixel(0, {0, 0, 0, 0});
    set_pixel(1, {1, 0, 0, 0});
  } else {
    set_pixel(0, {0, 0, 0, 0});
    if (what.depth == 8) set_pixel(1, {5, 7, 3, 0});
    // Dark once reduced to 8 bits: 1927 and 1800 both round to 7.
    if (what.depth == 16) set_pixel(1, {1927, 0, 1800, 0});
    if (pixels > 2 && what.transparency) {
      // The key is a colour the picture holds, but not everywhere.
      for (unsigned c = 0; c < 3; ++c) s.key[c] = s.values[2 * s.channels + (s.channels == 1 ? 0 : c)];
    }
  }
  return s;
}

std::string encode_png(const samples& s) {
  const unsigned width = s.what.width;
  // Rounded up to whole bytes: 9 samples of 2 bits are 18 bits, and (18 + 7) / 8 gives 3.
  const std::size_t row_bytes = (std::size_t{width} * s.channels * static_cast<unsigned>(s.what.depth) + 7) / 8;
  // Zeroed because samples below 8 bits are ORed in, which also leaves the spare bits at a row's
  // end zero. The rows are not resized later, so the pointers taken into them hold until the
  // writing is done.
  std::vector<std::vector<png_byte>> rows(s.what.height, std::vector<png_byte>(row_bytes, 0));
  std::vector<png_bytep> pointers;
  for (unsigned y = 0; y < s.what.height; ++y) {
    png_byte* row = rows[y].data();
    for (unsigned x = 0; x < width * s.channels; ++x) {
      const unsigned v = s.values[y * width * s.channels + x];
      switch (s.what.depth) {
        case 16:
          row[2 * x] = static_cast<png_byte>(v >> 8);
          row[2 * x + 1] = static_cast<png_byte>(v & 0xFF);
          break;
        case 8:
          row[x] = static_cast<png_byte>(v);
          break;
        default: {
          // Packed from the most significant bit, as PNG stores them.
          const unsigned bit = x * static_cast<unsigned>(s.what.depth);
          // For 2-bit samples, number 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4,
          // so a value of 3 adds 0x30.
          row[bit / 8] = static_cast<png_byte>(row[bit / 8] | v << (8 - s.what.depth - static_cast<int>(bit % 8)));
        }
      }
    }
    pointers.push_back(row);
  }
  std::vector<png_color> palette;
  for (const auto& e : s.palette) {
    palette.push_back({static_cast<png_byte>(e[0]), static_cast<png_byte>(e[1]), static_cast<png_byte>(e[2])});
  }
  std::vector<png_byte> alpha(s.palette_alpha.begin(), s.palette_alpha.end());
  png_color_16 key{};
  // libpng reads gray for a grey picture and the other three for a colour one, so both readings
  // are filled and the colour type decides.
  key.gray = static_cast<png_uint_16>(s.key[0]);
  key.red = static_cast<png_uint_16>(s.key[0]);
  key.green = static_cast<png_uint_16>(s.key[1]);
  key.blue = static_cast<png_uint_16>(s.key[2]);
  // Palette pictures carry the colour bit as well, so only grey, with or without alpha, gets the
  // grey profile.
  make_profile((s.what.colour_type & PNG_COLOR_MASK_COLOR) == 0);
  std::string out;
  // An empty string tells the caller of a failure, as an encoded PNG is never empty.
  if (!write_png(s, pointers.data(), palette.data(), alpha.data(), &key, &out)) return {};
  return out;
}

// After the depth come the flags for interlacing, transparency and gamma, then the size. No kind
// with an alpha channel asks for transparency, since PNG forbids tRNS there.
std::vector<description> every_kind() {
  return {
      {"Palette1", PNG_COLOR_TYPE_PALETTE, 1},
      {"Palette2", PNG_COLOR_TYPE_PALETTE, 2},
      {"Palette4", PNG_COLOR_TYPE_PALETTE, 4},
      {"Palette8", PNG_COLOR_TYPE_PALETTE, 8},
      {"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"Palette1Transparent", PNG_COLOR_TYPE_PALETTE, 1, false, true},
      {"Palette2TransparentInterlaced", PNG_COLOR_TYPE_PALETTE, 2, true, true},
      {"Grey1", PNG_COLOR_TYPE_GRAY, 1},
      {"Grey2", PNG_COLOR_TYPE_GRAY, 2},
      {"Grey4", PNG_COLOR_TYPE_GRAY, 4},
      {"Grey8", PNG_COLOR_TYPE_GRAY, 8},
      {"Grey16", PNG_COLOR_TYPE_GRAY, 16},
      {"Grey4Key", PNG_COLOR_TYPE_GRAY, 4, false, true},
      {"Grey16KeyGamma", PNG_COLOR_TYPE_GRAY, 16, false, true, true},
      {"Grey1Interlaced", PNG_COLOR_TYPE_GRAY, 1, true},
      {"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
      {"Rgb8", PNG_COLOR_TYPE_RGB, 8},
      {"Rgb16", PNG_COLOR_TYPE_RGB, 16},
      {"Rgb8Gamma", PNG_COLOR_TYPE_RGB, 8, false, false, true},
      {"Rgb8Key", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"Rgb16Key", PNG_COLOR_TYPE_RGB, 16, false, true},
      {"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
      {"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
      {"Rgba16InterlacedGamma", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, true},
      {"Rgb8OnePixel", PNG_COLOR_TYPE_RGB, 8, true, false, false, 1, 1},
      {"Rgb8Tall", PNG_COLOR_TYPE_RGB, 8, false, false, false, 1000, 200},
      {"Rgba8WideInterlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, false, 1000, 200},
  };
}

namespace {

// One row of pixels given sample by sample.
samples dark_picture(const char* name, int colour_type, int depth, std::vector<unsigned> values) {
  samples s;
  s.what = {name, colour_type, depth};
  s.channels = channels_of(colour_type);
  // The count of values must be a multiple of the channels. The width is taken before the values
  // are moved away below.
  s.what.width = static_cast<unsigned>(values.size() / s.channels);
  s.what.height = 1;
  s.values = std::move(values);
  return s;
}

}  // namespace

samples dark_rgba8() {
  return dark_picture("DarkRgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, {
      0, 0, 0, 255,      // raised
      7, 7, 7, 255,      // raised
      7, 8, 0, 255,      // stays: green is 8
      0, 0, 0, 128,      // raised: half is opaque
      200, 10, 10, 127,  // below half: black
      3, 3, 3, 0,        // transparent, not counted
      8, 8, 8, 255,      // stays
      255, 255, 255, 255,
  });
}

samples dark_rgba16() {
  // Halves meet at 8 bits: 32767 / 257 is 127.498 and rounds to 127, while 32768 / 257 is 127.502
  // and rounds to 128.
  return dark_picture("DarkRgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, {
      1927, 1927, 1927, 32768,     // rounds to 7: raised; alpha just opaque
      1928, 0, 0, 65535,           // rounds to 8: stays
      60000, 60000, 60000, 32767,  // alpha just below half: black
      0, 0, 0, 65535,              // raised
  });
}

samples dark_rgb8() {
  return dark_picture("DarkRgb8", PNG_COLOR_TYPE_RGB, 8, {0, 0, 0, 7, 7, 7, 7, 8, 0, 100, 50, 25});
}

samples rgba8_row(const std::string& name, std::vector<unsigned> values) {
  samples s = dark_picture("", PNG_COLOR_TYPE_RGB_ALPHA, 8, std::move(values));
  s.what.name = name;
  return s;
}

// Of the three pixels only the first is below 8.
samples one_dark_grey() { return dark_picture("OneDarkGrey", PNG_COLOR_TYPE_GRAY, 8, {3, 200, 8}); }

// Colours are given in 8 bits, row by row, and their count must be a multiple of a nonzero width.
// A grey picture takes just the first channel of each.
samples opaque_picture(int colour_type, int depth, const std::vector<std::array<unsigned, 3>>& colours,
                       unsigned width) {
  samples s;
  s.what = {"Opaque", colour_type, depth};
  s.channels = channels_of(colour_type);
  s.what.width = width;
  s.what.height = static_cast<unsigned>(colours.size() / width);
  const unsigned top = (1u << depth) - 1;
  // 16 bits repeat the byte, so 255 becomes 65535; they go apart because 255 / top would be 0. At
  // 4 bits the divisor is 17: 136 gives 8 exactly, but 100 is cut to 5.
  auto stored = [&](unsigned v) { return depth == 16 ? v * 257 : v / (255 / top); };
  for (const std::array<unsigned, 3>& c : colours) {
    // Comes before the colour test, which a palette type would pass too.
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
      const auto at = std::find(s.palette.begin(), s.palette.end(), c);
      // For a new colour this is the palette's present size, the very index it gets when added
      // next. Colours A, B, A give 0, 1, 0. The index is taken first because push_back invalidates
      // the iterator.
      s.values.push_back(static_cast<unsigned>(at - s.palette.begin()));
      if (at == s.palette.end()) s.palette.push_back(c);
      continue;
    }
    if ((colour_type & PNG_COLOR_MASK_COLOR) != 0) {
      for (const unsigned v : c) s.values.push_back(stored(v));
    } else {
      s.values.push_back(stored(c[0]));
    }
    if ((colour_type & PNG_COLOR_MASK_ALPHA) != 0) s.values.push_back(top);
  }
  return s;
}

}  // namespace test_pictures
