#include "preview/make_preview.hpp"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "companion/failure_reason.hpp"
#include "companion/whole_number.hpp"
#include "texel/packing.hpp"
#include "store/store.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace tinctor {

namespace {

const char* const usage_line = "usage: tinctor-preview TEXELS WIDTH OUT.png [SCALE]\n";

const char* const help_text =
    "usage: tinctor-preview TEXELS WIDTH OUT.png [SCALE]\n"
    "Shows a file of 16-bit 5-5-5-1 texels as the console would: a PNG picture WIDTH texels\n"
    "wide, each texel SCALE x SCALE pixels (1 to 64, 1 by default), transparent texels\n"
    "transparent. OUT.png is replaced whole or not at all.\n"
    "\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (one line on standard error), 2 wrong arguments.\n";

// libpng writes no picture wider or taller than this (its default user limit).
constexpr std::uint64_t largest_side = 1000000;
constexpr unsigned largest_scale = 64;

int fail(const std::string& message) {
  const std::string line = "tinctor-preview: " + message + "\n";
  write_standard_error(line.data(), line.size());
  return preview_failed;
}

extern "C" void write_to_store(png_structp png, png_bytep data, png_size_t size) {
  if (!static_cast<destination_store*>(png_get_io_ptr(png))->write(data, size)) {
    png_error(png, "write failed");
  }
}

extern "C" void flush_nothing(png_structp) {}

extern "C" void quiet_warning(png_structp, png_const_charp) {}

// The program says what failed in one line of its own; libpng's words would be a second.
extern "C" void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct picture {
  source_file* texels;
  std::uint64_t rows;   // whole rows of texels in the file
  std::uint64_t width;  // in texels
  unsigned scale;
  // One row of texels and one row of pixels, owned by the caller: nothing in the function that
  // libpng may jump back into owns memory.
  unsigned char* texel_row;
  unsigned char* pixel_row;
};

// Writes the PNG through `store`. False on any failure of libpng, the source or the store.
bool write_png(const picture& p, destination_store& store, bool& read_failed) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  const std::uint64_t rows = p.rows;
  bool ok = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &store, write_to_store, flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width * p.scale), static_cast<png_uint_32>(rows * p.scale),
                 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    ok = true;
    for (std::uint64_t row = 0; row < rows && ok; ++row) {
      if (!p.texels->read(p.texel_row, static_cast<std::size_t>(2 * p.width))) {
        read_failed = true;
        ok = false;
        break;
      }
      for (std::uint64_t x = 0; x < p.width; ++x) {
        const auto value = static_cast<std::uint16_t>((p.texel_row[2 * x] << 8) | p.texel_row[2 * x + 1]);
        const texel::rgba c = texel::unpack_texel(value);
        for (unsigned s = 0; s < p.scale; ++s) {
          unsigned char* px = p.pixel_row + 4 * (x * p.scale + s);
          px[0] = c.red;
          px[1] = c.green;
          px[2] = c.blue;
          px[3] = c.alpha;
        }
      }
      for (unsigned s = 0; s < p.scale; ++s) png_write_row(png, p.pixel_row);
    }
    if (ok) png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return ok;
}

}  // namespace

int make_preview(int argument_count, char** arguments) {
  // Closed standard descriptors are opened first, so that no file opened here takes the
  // number of standard error and receives its messages.
  begin_run();
  if (argument_count == 2 && std::strcmp(arguments[1], "--help") == 0) {
    std::fputs(help_text, stdout);
    return std::fflush(stdout) == 0 ? preview_made : preview_failed;
  }
  if (argument_count == 2 && std::strcmp(arguments[1], "--version") == 0) {
    std::fputs("tinctor-preview " TINCTOR_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? preview_made : preview_failed;
  }
  if (argument_count != 4 && argument_count != 5) {
    std::fputs(usage_line, stderr);
    return preview_usage;
  }
  const char* texels_path = arguments[1];
  const char* out_path = arguments[3];
  const std::uint64_t width = whole_number(arguments[2], largest_side);
  if (width == 0) {
    return fail(std::string("the width must be a whole number from 1 to 1000000, not '") + arguments[2] + "'");
  }
  const std::uint64_t scale = argument_count == 5 ? whole_number(arguments[4], largest_scale) : 1;
  if (scale == 0) {
    return fail(std::string("the scale must be a whole number from 1 to 64, not '") + arguments[4] + "'");
  }
  // Checked before the file is opened: it needs nothing but the arguments.
  if (width * scale > largest_side) {
    return fail(std::to_string(width) + " texels at scale " + std::to_string(scale) + " make rows of " +
                std::to_string(width * scale) + " pixels, more than the 1000000 a PNG can have here");
  }
  source_file texels;
  std::int64_t length = 0;
  const source_result opened = texels.open(texels_path, length);
  if (opened == source_result::not_found) {
    return fail(std::string("cannot open ") + texels_path + failure_reason(texels.error()));
  }
  if (opened != source_result::done) return fail(std::string("cannot read ") + texels_path + failure_reason(texels.error()));
  if (length % 2 != 0) {
    return fail(std::string(texels_path) + " holds " + std::to_string(length) +
                " bytes, not a whole number of 2-byte texels");
  }
  if (length == 0) return fail(std::string(texels_path) + " holds no texels");
  const auto count = static_cast<std::uint64_t>(length) / 2;
  // A short last row would be a guess at what the file is; a wrong width is the likelier cause.
  if (count % width != 0) {
    return fail(std::string(texels_path) + " holds " + std::to_string(count) +
                " texels, not a whole number of rows of " + std::to_string(width));
  }
  const std::uint64_t rows = count / width;
  if (rows * scale > largest_side) {
    return fail(std::to_string(rows) + " rows at scale " + std::to_string(scale) + " make a picture " +
                std::to_string(rows * scale) + " pixels tall, more than the 1000000 a PNG can have here");
  }

  destination_store store;
  if (store.open(out_path) != store_result::done) {
    return fail(std::string("cannot write ") + out_path + failure_reason(store.error()));
  }
  std::vector<unsigned char> texel_row(static_cast<std::size_t>(2 * width));
  std::vector<unsigned char> pixel_row(static_cast<std::size_t>(4 * width * scale));
  bool read_failed = false;
  const picture p{&texels, rows, width, static_cast<unsigned>(scale), texel_row.data(), pixel_row.data()};
  const bool written = write_png(p, store, read_failed);
  std::string reason = failure_reason(read_failed ? texels.error() : store.error());
  if (read_failed) return fail(std::string("cannot read ") + texels_path + reason);
  if (written) {
    if (store.commit() == store_result::done) return preview_made;
    reason = failure_reason(store.error());
  }
  return fail(std::string("cannot write ") + out_path + reason);
}

}  // namespace tinctor
