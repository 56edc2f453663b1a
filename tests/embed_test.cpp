// tinctor-import --embed run as a build runs it: each wrong list a row, with its exact message,
// nothing written; pictures measured within a small address space; the header's guard; and
// the files written again only where their content changes.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "companion_test.hpp"
#include "launch.hpp"
#include "test_pictures.hpp"

namespace {

using companion::fresh_folder;
using companion::write_file;

// A 13 x 7 picture (91 pixels), raw pixels of 12 and 5 pixels and shorter than one, textures
// of the sizes they would have and of others, palettes of 16 entries and of the wrong length.
void write_fixture(const std::string& folder) {
  test_pictures::description d{"pic", PNG_COLOR_TYPE_RGB, 8};
  write_file(folder + "/pic.png", test_pictures::encode_png(test_pictures::make_samples(d)));
  write_file(folder + "/pic.rgba16", std::string(182, 'a'));
  write_file(folder + "/pic.ci4", std::string(46, 'a'));  // 91 texels of 4 bits: 45.5 bytes
  write_file(folder + "/pic.ci8", std::string(91, 'a'));
  write_file(folder + "/short.rgba16", std::string(100, 'a'));
  write_file(folder + "/strip.raw", std::string(36, 'r'));
  write_file(folder + "/strip.rgba16", std::string(24, 't'));
  write_file(folder + "/strip20.rgba16", std::string(20, 't'));
  write_file(folder + "/uneven.raw", std::string(15, 'r'));
  write_file(folder + "/uneven.rgba16", std::string(10, 't'));
  write_file(folder + "/two.raw", "ab");
  write_file(folder + "/one.raw", "a");
  write_file(folder + "/pal16", std::string(32, 'p'));
  write_file(folder + "/pal16b", std::string(32, 'q'));
  write_file(folder + "/pal_bad", std::string(30, 'p'));
}

launch::outcome embed(const std::string& folder, const std::string& list) {
  write_file(folder + "/list", list);
  return companion::run_in(folder, {"--embed", "lib", "list", "lib.h", "lib.c", "lib_bytes.c"});
}

struct refused_list {
  const char* what;
  const char* list;
  const char* message;
};

TEST(Embed, WrongListsAreNamedAndNothingIsWritten) {
  const refused_list cases[] = {
      {"a picture of another size", "p\trgba16\tshort.rgba16\tpic.png\n",
       "lib: p: 13 x 7 pixels, but 100 bytes of texels"},
      {"4 bits a texel, rounded up to whole bytes", "p\tci4\tpic.ci8\tpic.png\t\tpal16\n",
       "lib: p: 13 x 7 pixels, but 91 bytes of texels"},
      {"raw of two bytes", "s\trgba16\tstrip.rgba16\ttwo.raw\n", "lib: s: two.raw holds 2 bytes, less than one pixel of 3"},
      {"raw of one byte", "s\trgba16\tstrip.rgba16\tone.raw\t4\n", "lib: s: one.raw holds 1 byte, less than one pixel of 3"},
      {"raw not whole rows", "u\trgba16\tuneven.rgba16\tuneven.raw\t4\n", "lib: u: 5 pixels are not whole rows of WIDTH 4"},
      {"raw of another size", "t\trgba16\tstrip20.rgba16\tstrip.raw\n",
       "lib: t: 12 pixels in strip.raw, but 20 bytes of texels"},
      {"raw in a format of the importer's", "t\tci4\tstrip.rgba16\tstrip.raw\t\tpal16\n",
       "lib: t: strip.raw is raw pixels, which TINCTOR makes rgba16 only, not ci4"},
      {"an indexed texture without a palette", "p\tci4\tpic.ci4\tpic.png\n", "lib: p: a texture of ci4 needs its palette"},
      {"a palette for a direct format", "p\trgba16\tpic.rgba16\tpic.png\t\tpal16\n",
       "lib: p: a texture of rgba16 has no palette, but pal16 is given"},
      {"a palette of the wrong length", "p\tci4\tpic.ci4\tpic.png\t\tpal_bad\n",
       "lib: p: the palette pal_bad holds 30 bytes, not the 16 entries of ci4"},
      {"one palette for ci4 and ci8", "p\tci4\tpic.ci4\tpic.png\t\tpal16\nq\tci8\tpic.ci8\tpic.png\t\tpal16\n",
       "lib: q: the palette pal16 has 16 entries, not the 256 of ci8"},
      {"two names, one identifier", "a-b\trgba16\tstrip.rgba16\tstrip.raw\na_b\trgba16\tstrip.rgba16\tstrip.raw\n",
       "strip.raw and strip.raw both give the identifier lib_a_b"},
      {"the library's own array", "textures\trgba16\tstrip.rgba16\tstrip.raw\n",
       "the library's own lib_textures and strip.raw both give the identifier lib_textures"},
      {"the library's own count", "texture_count\trgba16\tstrip.rgba16\tstrip.raw\n",
       "the library's own lib_texture_count and strip.raw both give the identifier lib_texture_count"},
      {"a texture named after another's palette",
       "x\tci4\tpic.ci4\tpic.png\t\tpal16\nx_palette\trgba16\tstrip.rgba16\tstrip.raw\n",
       "pal16 and strip.raw both give the identifier lib_x_palette"},
      {"a shared palette named after a texture's own",
       "x\tci4\tpic.ci4\tpic.png\t\tpal16\ny\tci4\tpic.ci4\tpic.png\t\tpal16b\tx\n",
       "pal16 and pal16b both give the identifier lib_x_palette"},
      {"a format that is not one", "p\tRGBA16\tpic.rgba16\tpic.png\n", "list: line 1: 'RGBA16' is not a texture format"},
      {"too few fields", "\n\np\trgba16\tpic.rgba16\n", "list: line 1: not 4 to 7 fields separated by tabs"},
      {"an empty name", "\trgba16\tpic.rgba16\tpic.png\n", "list: line 1: a texture needs its name, its file and its source"},
      {"a width that is not one", "s\trgba16\tstrip.rgba16\tstrip.raw\t4x\n", "list: line 1: the width '4x' is not a number of pixels"},
  };
  for (const refused_list& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = fresh_folder("refused");
    write_fixture(folder);
    const launch::outcome r = embed(folder, c.list);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standard_error, std::string("tinctor-import: ") + c.message + "\n");
    EXPECT_EQ(r.standard_output, "");
    for (const char* file : {"lib.h", "lib.c", "lib_bytes.c"})
      EXPECT_FALSE(std::filesystem::exists(folder + "/" + file)) << file;
  }
}

TEST(Embed, WrongArgumentsAreUsage) {
  const std::string usage = "usage: tinctor-import --embed NAME LIST HEADER TABLE [BYTES]\n";
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--embed", "lib", "list", "lib.h"}, usage},
      {{"--embed", "lib", "list", "lib.h", "lib.c", "bytes.c", "more.c"}, usage},
      {{"--embed", "9lib", "list", "lib.h", "lib.c"},
       "tinctor-import: the library's name '9lib' is not a C identifier (letters, digits, underscores)\n"},
      {{"--embed", "lib", "list", "in/lib\".h", "lib.c"},
       "tinctor-import: the header's file name in in/lib\".h may hold only letters, digits, '_', '-' and '.'\n"},
  };
  for (const auto& c : cases) {
    const std::string folder = fresh_folder("usage");
    write_fixture(folder);
    write_file(folder + "/list", "s\trgba16\tstrip.rgba16\tstrip.raw\n");
    const launch::outcome r = companion::run_in(folder, c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments[1];
    EXPECT_EQ(r.standard_error, c.message);
    EXPECT_FALSE(std::filesystem::exists(folder + "/lib.c"));
  }
}

#if !defined(_WIN32) && !defined(TINCTOR_SANITIZED)
// A small interlaced PNG given another size in its header (its checksum made again): the
// header says all the size takes, whatever the rows.
std::string with_size(std::string png, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t sides[] = {width, height};
  for (std::size_t i = 0; i < 8; ++i) png[16 + i] = static_cast<char>(sides[i / 4] >> (24 - 8 * (i % 4)) & 0xFF);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const unsigned char*>(png.data()) + 12, 17));
  for (std::size_t i = 0; i < 4; ++i) png[29 + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
  return png;
}
#endif

// Under a small address space: a picture too large to read whole is a message, not an abort;
// a large interlaced picture's size is read from its header without setting its rows aside.
TEST(Embed, PicturesAreMeasuredWithinLittleMemory) {
#if defined(_WIN32) || defined(TINCTOR_SANITIZED)
  GTEST_SKIP() << "no address-space limit here";
#else
  test_pictures::description d{"interlaced", PNG_COLOR_TYPE_RGB, 8, true};
  d.width = 16;
  d.height = 16;
  const std::string interlaced = test_pictures::encode_png(test_pictures::make_samples(d));
  ASSERT_FALSE(interlaced.empty());
  const struct {
    const char* what;
    std::string picture;
    std::uintmax_t length;  // the file made this long, sparse; 0: as it is
    std::string message;
  } cases[] = {
      {"too large to read", interlaced, std::uintmax_t{100} << 20, "not enough memory to read big.png"},
      {"8192 x 8192 interlaced", with_size(interlaced, 8192, 8192), 0,
       "lib: p: 8192 x 8192 pixels, but 4 bytes of texels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = fresh_folder("memory");
    write_file(folder + "/big.png", c.picture);
    if (c.length != 0) std::filesystem::resize_file(folder + "/big.png", c.length);
    write_file(folder + "/p.rgba16", "four");
    write_file(folder + "/list", "p\trgba16\tp.rgba16\tbig.png\n");
    launch::options o;
    o.arguments = {"--embed", "lib", "list", "lib.h", "lib.c"};
    o.directory = folder;
    o.address_space_limit = 64LL << 20;
    const launch::outcome r = launch::run(o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.standard_error, "tinctor-import: " + c.message + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/lib.h"));
  }
#endif
}

// Libraries whose names differ in case alone may both be included: each header's guard keeps
// its name as it is.
TEST(Embed, HeaderGuardsKeepTheNamesCase) {
  for (const std::string name : {"art", "Art"}) {
    const std::string folder = fresh_folder("guard" + name);
    write_fixture(folder);
    write_file(folder + "/list", "s\trgba16\tstrip.rgba16\tstrip.raw\n");
    const launch::outcome r = companion::run_in(folder, {"--embed", name, "list", "lib.h", "lib.c"});
    ASSERT_EQ(r.status, 0) << r.standard_error;
    const std::string header = launch::read_file(folder + "/lib.h");
    const std::string guard = "TINCTOR_" + name + "_H";
    EXPECT_NE(header.find("\n#ifndef " + guard + "\n#define " + guard + "\n"), std::string::npos) << header;
  }
}

// A build compiles again only what a new header, table or bytes file touches: each is written
// only when its own content changes.
TEST(Embed, FilesAreWrittenOnlyWhenTheirContentChanges) {
  namespace fs = std::filesystem;
  const std::string folder = fresh_folder("changes");
  write_fixture(folder);
  const std::string list = "p\tci4\tpic.ci4\tpic.png\t\tpal16\ns\trgba16\tstrip.rgba16\tstrip.raw\t4\n";
  ASSERT_EQ(embed(folder, list).status, 0);
  // A whole number of seconds, which every file system's time stamps hold exactly (wine's
  // keep less than the clock's own precision).
  const fs::file_time_type long_ago =
      std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24));
  const char* const files[] = {"lib.h", "lib.c", "lib_bytes.c"};
  for (const char* file : files) fs::last_write_time(folder + "/" + file, long_ago);

  ASSERT_EQ(embed(folder, list).status, 0);
  for (const char* file : files) EXPECT_EQ(fs::last_write_time(folder + "/" + file), long_ago) << file;

  // Other rows: only the sizes in the header change.
  write_file(folder + "/strip.rgba16", std::string(24, 'u'));
  ASSERT_EQ(embed(folder, "p\tci4\tpic.ci4\tpic.png\t\tpal16\ns\trgba16\tstrip.rgba16\tstrip.raw\t2\n").status, 0);
  EXPECT_NE(fs::last_write_time(folder + "/lib.h"), long_ago);
  EXPECT_EQ(fs::last_write_time(folder + "/lib.c"), long_ago);
  EXPECT_EQ(fs::last_write_time(folder + "/lib_bytes.c"), long_ago);
}

}  // namespace

int main(int argc, char** argv) { return companion::run_tests(argc, argv, "TINCTOR-IMPORT", "tinctor-embed-"); }
