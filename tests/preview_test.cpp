// tinctor-preview end to end: the PNG it writes decoded and compared pixel by pixel with the
// widening rule, and each bad input with its one message, its exit status and no file left.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "companion_test.hpp"
#include "launch.hpp"
#include "support/bad_input.hpp"

namespace {

namespace fs = std::filesystem;

using companion::fresh_folder;
using companion::names_in;
using companion::run_in;
using companion::write_file;

// The rule, written out again: five bits widened by repeating their top bits, alpha all or
// nothing.
std::vector<unsigned char> widened(unsigned texel) {
  // The field is already masked to five bits, so 31 gives 248 + 7 = 255 and 16 gives 128 + 4 =
  // 132.
  auto widen = [](unsigned field) { return static_cast<unsigned char>((field << 3) | (field >> 2)); };
  return {widen(texel >> 11 & 31), widen(texel >> 6 & 31), widen(texel >> 1 & 31),
          static_cast<unsigned char>(texel & 1 ? 255 : 0)};
}

// A picture read back as four bytes per pixel, row after row. While ok is false, the other members
// are not to be relied on.
struct decoded {
  bool ok = false;
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// Uses libpng's simplified reader, whose steps have a fixed order: the header is read first, then
// the format is chosen, and only then can the buffer be sized and filled.
decoded decode(const std::string& path) {
  decoded d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return d;
  image.format = PNG_FORMAT_RGBA;
  // The size depends on the format set just above; for RGBA it is 4 * width * height bytes.
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without padding, which the pixel index in the test relies on. No
  // background is given, as alpha is kept.
  d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
  d.width = image.width;
  d.height = image.height;
  return d;
}

// Texels high byte first: black, white, the odd ones out (alpha over zero fields, transparent
// white), and a few colours; ten of them: whole rows at widths 1, 2, 5 and 10, and not at 3 or 4.
const unsigned texels[] = {0x0000, 0xFFFF, 0x0001, 0xFFFE, 0xF801, 0x07C1, 0x003F, 0x8209, 0x0887, 0x5295};

// The ten texels as the 20 bytes of an input file; 0xF801 becomes F8 then 01, whatever the byte
// order of the machine.
std::string texel_bytes() {
  std::string s;
  for (const unsigned t : texels) {
    s += static_cast<char>(t >> 8);
    s += static_cast<char>(t & 0xFF);
  }
  return s;
}

TEST(Preview, EveryPixelFollowsTheRule) {
  struct shape {
    unsigned width, scale, rows;
  };
  // In each shape width times rows is 10, so every texel is used and the expected height follows
  // from the input's length.
  for (const shape& c : {shape{5, 1, 2}, shape{2, 3, 5}, shape{10, 2, 1}}) {
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.scale);
    const std::string folder = fresh_folder("Rule" + label);
    write_file(folder + "/in.rgba16", texel_bytes());
    // An old file in the way proves that a successful run replaces it.
    write_file(folder + "/out.png", "old");
    std::vector<std::string> arguments = {"in.rgba16", std::to_string(c.width), "out.png"};
    // Scale 1 is left off the command line, so that shape also checks the default.
    if (c.scale != 1) arguments.push_back(std::to_string(c.scale));
    const launch::outcome r = run_in(folder, arguments);
    EXPECT_EQ(r.status, 0) << label << r.standard_error;
    EXPECT_EQ(r.standard_output, "") << label;
    EXPECT_EQ(r.standard_error, "") << label;
    const decoded d = decode(folder + "/out.png");
    ASSERT_TRUE(d.ok) << label;
    ASSERT_EQ(d.width, c.width * c.scale) << label;
    ASSERT_EQ(d.height, c.rows * c.scale) << label;
    for (unsigned y = 0; y < d.height; ++y) {
      for (unsigned x = 0; x < d.width; ++x) {
        // Integer division leads each output pixel back to its texel. At width 2 and scale 3,
        // pixel 4,7 lies in row 7 / 3 = 2 and column 4 / 3 = 1, so the index is 2 * 2 + 1 = 5, the
        // texel 0x07C1.
        const unsigned index = y / c.scale * c.width + x / c.scale;
        const unsigned char* got = &d.rgba[4 * (y * d.width + x)];
        ASSERT_EQ(std::vector<unsigned char>(got, got + 4), widened(texels[index]))
            << label << " pixel " << x << "," << y;
      }
    }
    // The exact list of names also shows that no temporary file stays behind.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.rgba16", "out.png"})) << label;
  }
}

using support::bad_input;  // its input is in.rgba16

TEST(Preview, BadInputGetsOneMessageAndLeavesNothing) {
  // Rows mostly have one thing wrong, so the message can only come from that. TooWide is the first
  // width past the limit at scale 64: 15625 * 64 is exactly 1000000, and 15626 * 64 is 1000064.
  // TooWideEvenUnread names a missing file and still expects the width message, which fixes the
  // order: the row length is checked before the input is opened.
  const std::vector<bad_input> cases = {
      {"TooFewArguments", {"in.rgba16", "4"}, "\x08\x01", 2,
       "usage: tinctor-preview TEXELS WIDTH OUT.png [SCALE]\n"},
      {"MissingFile", {"missing.rgba16", "4", "out.png"}, "", 1, "tinctor-preview: cannot open missing.rgba16", ENOENT},
      {"UnknownOption", {"--scale=2"}, "", 2, "usage: tinctor-preview TEXELS WIDTH OUT.png [SCALE]\n"},
      {"WidthZero", {"in.rgba16", "0", "out.png"}, "\x08\x01", 1,
       "tinctor-preview: the width must be a whole number from 1 to 1000000, not '0'\n"},
      {"WidthNotANumber", {"in.rgba16", "4x", "out.png"}, "\x08\x01", 1,
       "tinctor-preview: the width must be a whole number from 1 to 1000000, not '4x'\n"},
      {"ScaleZero", {"in.rgba16", "4", "out.png", "0"}, "\x08\x01", 1,
       "tinctor-preview: the scale must be a whole number from 1 to 64, not '0'\n"},
      {"OddByteCount", {"in.rgba16", "4", "out.png"}, "\x08\x01\x08", 1,
       "tinctor-preview: in.rgba16 holds 3 bytes, not a whole number of 2-byte texels\n"},
      {"NotWholeRows", {"in.rgba16", "4", "out.png"}, texel_bytes(), 1,
       "tinctor-preview: in.rgba16 holds 10 texels, not a whole number of rows of 4\n"},
      {"OneTexelShort", {"in.rgba16", "3", "out.png"}, std::string(2 * 8, '\x01'), 1,
       "tinctor-preview: in.rgba16 holds 8 texels, not a whole number of rows of 3\n"},
      {"TooWide", {"in.rgba16", "15626", "out.png", "64"}, std::string(2 * 15626, '\x01'), 1,
       "tinctor-preview: 15626 texels at scale 64 make rows of 1000064 pixels, more than the 1000000 a PNG "
       "can have here\n"},
      {"TooWideEvenUnread", {"missing.rgba16", "1000000", "out.png", "2"}, "", 1,
       "tinctor-preview: 1000000 texels at scale 2 make rows of 2000000 pixels, more than the 1000000 a PNG "
       "can have here\n"},
      {"TooTall", {"in.rgba16", "1", "out.png", "64"}, std::string(2 * 20000, '\x01'), 1,
       "tinctor-preview: 20000 rows at scale 64 make a picture 1280000 pixels tall, more than the 1000000 a PNG "
       "can have here\n"},
      {"UnwritableOutput", {"in.rgba16", "1", "no/such/out.png"}, "\x08\x01", 1,
       "tinctor-preview: cannot write no/such/out.png", ENOENT},
      {"OutputIsAFolder", {"in.rgba16", "1", "."}, "\x08\x01", 1, "tinctor-preview: cannot write .", EISDIR},
#if !defined(_WIN32)
      {"OutputDeviceFull", {"in.rgba16", "1", "/dev/full"}, "\x08\x01", 1, "tinctor-preview: cannot write /dev/full",
       ENOSPC},
#endif
  };
  for (const bad_input& c : cases) {
    const std::string folder = fresh_folder(c.name);
    // An empty string means that no input file is made, not that an empty one is.
    if (!c.input.empty()) write_file(folder + "/in.rgba16", c.input);
    // A picture already there is left as it was.
    write_file(folder + "/out.png", "old");
    const launch::outcome r = run_in(folder, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.standard_output, "") << c.name;
    if (c.reason != 0) {
      // The system's wording varies between platforms, so the error number is passed on instead of
      // a fixed text.
      EXPECT_TRUE(companion::has_reason(r.standard_error, c.message, c.reason)) << c.name;
    } else {
      EXPECT_EQ(r.standard_error, c.message) << c.name;
    }
    std::vector<std::string> left = {"out.png"};
    // The input goes in front because the names are compared in order.
    if (!c.input.empty()) left.insert(left.begin(), "in.rgba16");
    EXPECT_EQ(names_in(folder), left) << c.name;
    std::ifstream in(folder + "/out.png", std::ios::binary);
    // Stream iterators take every byte, blanks included, so the old content is compared whole.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "old") << c.name;
  }
}

// Help and version on standard output, with success, whatever else the line could have meant.
TEST(Preview, HelpAndVersion) {
  const std::string folder = fresh_folder("Help");
  companion::expect_help(run_in(folder, {"--help"}), "usage: tinctor-preview TEXELS WIDTH OUT.png [SCALE]\n",
                         {"--help", "--version"});
  companion::expect_version(run_in(folder, {"--version"}), "tinctor-preview " TINCTOR_VERSION "\n");
  // Neither option may create a file, and the folder started out empty.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

// Kept apart from the table of bad inputs, where an empty input string already stands for a file
// that does not exist.
TEST(Preview, EmptyFileKeepsTheOldPicture) {
  const std::string folder = fresh_folder("Empty");
  write_file(folder + "/in.rgba16", "");
  write_file(folder + "/out.png", "old");
  const launch::outcome r = run_in(folder, {"in.rgba16", "4", "out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.standard_error, "tinctor-preview: in.rgba16 holds no texels\n");
  std::ifstream in(folder + "/out.png", std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(old, "old");
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.rgba16", "out.png"}));
}

// Names beyond ASCII and look-alikes of files beside them, as the texels and as the picture:
// the picture is the one an ASCII name gets.
TEST(Preview, EveryNameIsTakenAsGiven) {
  const std::string folder = fresh_folder("PlainName");
  write_file(folder + "/in.rgba16", texel_bytes());
  ASSERT_EQ(run_in(folder, {"in.rgba16", "5", "out.png"}).status, 0);
  companion::name_runs runs;
  runs.input_extension = ".rgba16";
  runs.output_extension = ".png";
  runs.input = texel_bytes();
  runs.other_input = std::string(20, '\x55');
  runs.wanted = launch::read_file(folder + "/out.png");
  runs.arguments = [](const std::string& input, const std::string& output) {
    return std::vector<std::string>{input, "5", output};
  };
  runs.missing_line = [](const std::string& input) { return "tinctor-preview: cannot open " + input; };
  companion::expect_every_name_taken_as_given(runs);
}

}  // namespace

int main(int argc, char** argv) {
  return companion::run_tests(argc, argv, "TINCTOR-PREVIEW", "tinctor-preview-");
}
