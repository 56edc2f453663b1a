#include "import/png_decoder.hpp"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "store/store.hpp"

namespace tinctor {

namespace {

// Rows are handed on this many pixels at a time at least (at least one row), so that a picture
// of small rows is not written a few bytes per call.
constexpr std::uint64_t piece_pixels = std::uint64_t{64} << 10;

// The program itself as it runs (about 3.5 MiB resident), libpng's structures, zlib's window,
// the texels' piece and the store's copy buffer, with room: so that the budget holds for the
// whole process, measured.
constexpr std::uint64_t fixed_memory = std::uint64_t{5} << 20;

// Everything libpng's callbacks reach. Plain data: a long jump out of libpng leaves it as it is.
struct read_state {
  const unsigned char* data;
  std::size_t size;
  std::size_t offset;
  bool out_of_memory;
  char message[200];
};

extern "C" void read_from_memory(png_structp png, png_bytep out, png_size_t size) {
  auto* state = static_cast<read_state*>(png_get_io_ptr(png));
  if (size > state->size - state->offset) png_error(png, "the file ends early");
  std::memcpy(out, state->data + state->offset, size);
  state->offset += size;
}

// libpng would print to standard error; the reason is kept for the one message instead.
extern "C" [[noreturn]] void keep_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<read_state*>(png_get_error_ptr(png));
  std::strncpy(state->message, message != nullptr ? message : "", sizeof state->message - 1);
  state->message[sizeof state->message - 1] = '\0';
  png_longjmp(png, 1);
}

extern "C" void ignore_warning(png_structp, png_const_charp) {}

// libpng's memory too goes through the seam, so that tests can make any of it fail.
extern "C" png_voidp obtain_memory(png_structp png, png_alloc_size_t size) {
  void* block = sys::allocate(size);
  if (block == nullptr) static_cast<read_state*>(png_get_mem_ptr(png))->out_of_memory = true;
  return block;
}

extern "C" void release_memory(png_structp, png_voidp block) { sys::release(block); }

class png_reader {
 public:
  png_reader() = default;
  png_reader(const png_reader&) = delete;
  png_reader& operator=(const png_reader&) = delete;
  ~png_reader() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Runs one step under libpng's error jump. False when libpng gave up. Nothing here or in the
// steps owns memory or has a destructor, so the jump skips nothing that must run.
bool guarded(png_structp png, void (*step)(png_structp, png_infop, void*), png_infop info, void* context) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  step(png, info, context);
  return true;
}

std::uint32_t be32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// libpng drops a transparency chunk that is out of place, repeated or of the wrong length with
// only a warning, and its transparent pixels would come out opaque. The chunks are walked here
// first, as far as they hold together (what does not is libpng's to refuse): the reason in
// libpng's words, or nullptr. `present` tells whether a chunk libpng must take is there.
const char* transparency_fault(const unsigned char* data, std::size_t size, bool& present) {
  present = false;
  int colour = -1;
  bool palette = false;
  bool image = false;
  std::uint32_t entries = 0;
  for (std::size_t at = 8; size - at >= 12;) {
    const std::uint32_t length = be32(data + at);
    if (length > PNG_UINT_31_MAX || length > size - at - 12) break;
    const unsigned char* type = data + at + 4;
    const unsigned char* body = data + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
      colour = body[9];
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      palette = true;
      entries = length / 3;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      image = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (present) return "tRNS: duplicate";
      if (image) return "tRNS: out of place";
      switch (colour) {
        case PNG_COLOR_TYPE_PALETTE:
          if (!palette) return "tRNS: out of place";
          if (length == 0 || length > entries) return "tRNS: invalid";
          break;
        case PNG_COLOR_TYPE_GRAY:
          if (length != 2) return "tRNS: invalid";
          break;
        case PNG_COLOR_TYPE_RGB:
          if (length != 6) return "tRNS: invalid";
          break;
        default:
          return "tRNS: invalid with alpha channel";
      }
      present = true;
    }
    at += 12 + std::size_t{length};
  }
  return nullptr;
}

// The image data as far as it can be judged without inflating it: each of its chunks'
// checksums, and enough bytes for the pixels declared (deflate packs at most 1032 bytes into
// one), so that a picture whose data is damaged or missing is refused before any of it is
// decoded, however many pixels it declares. The reason in libpng's words, or nullptr.
const char* image_data_fault(const unsigned char* data, std::size_t size, std::uint64_t pixels, unsigned bits,
                             bool check_checksums) {
  std::uint64_t image_bytes = 0;
  for (std::size_t at = 8; size - at >= 12;) {
    const std::uint32_t length = be32(data + at);
    const unsigned char* type = data + at + 4;
    const bool image = std::memcmp(type, "IDAT", 4) == 0;
    if (length > PNG_UINT_31_MAX || length > size - at - 12) {
      // Cut short: what there is counts, and libpng says where it ends.
      if (image) image_bytes += size - at - 8;
      break;
    }
    if (image) {
      image_bytes += length;
      const auto crc = crc32(crc32(0, nullptr, 0), type, length + 4);
      if (check_checksums && crc != be32(data + at + 8 + length)) return "IDAT: CRC error";
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + std::size_t{length};
  }
  return image_bytes < (pixels * bits + 7) / 8 / 1032 ? "Not enough image data" : nullptr;
}

struct header {
  const decoder_limits* limits;
  unsigned stored_bits;       // a pixel's bits as stored
  std::uint64_t file_size;
  bool transparency_present;  // a transparency chunk libpng must not drop
  picture_facts facts;
  bool too_many_pixels;
  std::uint64_t over_budget;  // what the picture would need, when more than the budget
  bool transparency_dropped;
  int palette_entries;        // 0 unless a palette picture
  unsigned char palette[256][4];  // its colours as RGBA
  std::size_t row_bytes;      // after the transformations below
  unsigned channels;          // 3 or 4; 1 for a palette's indices
  bool sixteen_bits;
};

void read_header(png_structp png, png_infop info, void* context) {
  auto* h = static_cast<header*>(context);
  // PNG's own limit; the pixel count is checked below against TINCTOR's.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  // Every chunk but the header, palette, transparency, image data and end is skipped: its
  // checksum is checked, nothing of it is inflated or kept.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  h->facts.width = width;
  h->facts.height = height;
  h->facts.interlaced = interlace != PNG_INTERLACE_NONE;
  h->stored_bits = static_cast<unsigned>(depth) * png_get_channels(png, info);
  const bool has_key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (h->transparency_present && !has_key) {
    h->transparency_dropped = true;
    return;
  }
  if (std::uint64_t{width} * height > h->limits->most_pixels) {
    h->too_many_pixels = true;
    return;  // before libpng sets aside any row
  }
  const std::uint64_t needed = png_memory_needed(h->facts, h->file_size, h->limits->after_per_pixel);
  if (needed > h->limits->most_memory) {
    h->over_budget = needed;
    return;
  }
  // Only the layout changes: no gamma or colour step is asked for, so samples stay as stored.
  // An interlaced picture is read pass by pass and put together here, 4 bytes a pixel. A
  // palette picture's indices are looked up here, where one beyond the palette is seen (libpng
  // would make it black and only warn).
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colours = nullptr;
    png_get_PLTE(png, info, &colours, &h->palette_entries);
    png_bytep alphas = nullptr;
    int alpha_count = 0;
    if (has_key) png_get_tRNS(png, info, &alphas, &alpha_count, nullptr);
    for (int i = 0; i < h->palette_entries; ++i) {
      unsigned char* entry = h->palette[i];
      entry[0] = colours[i].red;
      entry[1] = colours[i].green;
      entry[2] = colours[i].blue;
      entry[3] = i < alpha_count ? alphas[i] : 255;
    }
    png_set_packing(png);
  } else {
    if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (has_key) png_set_tRNS_to_alpha(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  }
  png_read_update_info(png, info);
  h->row_bytes = png_get_rowbytes(png, info);
  h->channels = png_get_channels(png, info);
  h->sixteen_bits = png_get_bit_depth(png, info) == 16;
}

unsigned sample(const unsigned char* in, std::size_t index, bool sixteen_bits) {
  if (!sixteen_bits) return in[index];
  // v * 255 / 65535 to the nearest is v / 257 to the nearest; 257 is odd, so there is no tie.
  const unsigned value = static_cast<unsigned>(in[2 * index] << 8 | in[2 * index + 1]);
  return (value + 128) / 257;
}

// Decoded samples to 8-bit red, green, blue and alpha.
void to_rgba(png_structp png, const unsigned char* in, unsigned char* out, std::uint32_t count, const header& h) {
  if (h.palette_entries > 0) {
    for (std::uint32_t x = 0; x < count; ++x, out += 4) {
      if (in[x] >= h.palette_entries) {
        char reason[80];
        std::snprintf(reason, sizeof reason, "palette index %u beyond the palette's %d entries", in[x],
                      h.palette_entries);
        png_error(png, reason);
      }
      std::memcpy(out, h.palette[in[x]], 4);
    }
    return;
  }
  const unsigned channels = h.channels;
  const bool sixteen = h.sixteen_bits;
  for (std::uint32_t x = 0; x < count; ++x, out += 4) {
    const std::size_t first = std::size_t{x} * channels;
    out[0] = static_cast<unsigned char>(sample(in, first, sixteen));
    out[1] = static_cast<unsigned char>(sample(in, first + 1, sixteen));
    out[2] = static_cast<unsigned char>(sample(in, first + 2, sixteen));
    out[3] = static_cast<unsigned char>(channels == 4 ? sample(in, first + 3, sixteen) : 255);
  }
}

// Adam7: where each pass starts and how far apart its pixels are, in rows and in columns.
struct pass_grid {
  std::uint32_t first_row, row_step, first_column, column_step;
};
constexpr pass_grid passes[] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

std::uint32_t in_pass(std::uint32_t size, std::uint32_t first, std::uint32_t step) {
  return size > first ? (size - first - 1) / step + 1 : 0;
}

struct row_plan {
  const header* h;
  unsigned char* row;       // one decoded row
  unsigned char* picture;   // an interlaced picture put together, 4 bytes a pixel
  unsigned char* rgba;      // rows of 4 bytes a pixel on their way
  std::uint32_t piece_rows;
  rgba_sink* sink;
  bool stopped;
};

// False when the sink refused the rows.
bool hand_on(row_plan* p, unsigned char* rgba, std::uint32_t count) {
  if (p->sink->rows(rgba, count)) return true;
  p->stopped = true;
  return false;
}

void read_rows(png_structp png, png_infop, void* context) {
  auto* p = static_cast<row_plan*>(context);
  const header& h = *p->h;
  const std::uint32_t width = h.facts.width;
  const std::size_t out_row = 4 * std::size_t{width};
  if (h.facts.interlaced) {
    // Each pass fills in more of every row, so the whole picture is needed before any row is.
    for (const pass_grid& pass : passes) {
      const std::uint32_t columns = in_pass(width, pass.first_column, pass.column_step);
      const std::uint32_t rows = in_pass(h.facts.height, pass.first_row, pass.row_step);
      if (columns == 0 || rows == 0) continue;  // libpng skips an empty pass too
      for (std::uint32_t r = 0; r < rows; ++r) {
        png_read_row(png, p->row, nullptr);
        to_rgba(png, p->row, p->rgba, columns, h);
        const std::size_t y = pass.first_row + std::size_t{r} * pass.row_step;
        unsigned char* line = p->picture + y * out_row;
        for (std::uint32_t c = 0; c < columns; ++c) {
          const std::size_t x = pass.first_column + std::size_t{c} * pass.column_step;
          std::memcpy(line + 4 * x, p->rgba + 4 * std::size_t{c}, 4);
        }
      }
    }
  }
  std::uint32_t filled = 0;
  for (std::uint32_t y = 0; y < h.facts.height; ++y) {
    if (h.facts.interlaced) {
      if (++filled < p->piece_rows && y + 1 < h.facts.height) continue;
      if (!hand_on(p, p->picture + (y + 1 - filled) * out_row, filled)) return;
    } else {
      png_read_row(png, p->row, nullptr);
      to_rgba(png, p->row, p->rgba + filled * out_row, width, h);
      if (++filled < p->piece_rows && y + 1 < h.facts.height) continue;
      if (!hand_on(p, p->rgba, filled)) return;
    }
    filled = 0;
  }
  // What follows the picture data is checked too: a picture cut short after its last row, or
  // with a damaged checksum there, is as damaged as one cut in the middle.
  png_read_end(png, nullptr);
}

}  // namespace

bool is_png(const unsigned char* data, std::size_t size) { return size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

std::uint64_t png_memory_needed(const picture_facts& facts, std::uint64_t file_size, std::uint64_t after_per_pixel) {
  const std::uint64_t w = facts.width;
  const std::uint64_t piece = w > piece_pixels ? w : piece_pixels;
  std::uint64_t needed = file_size + fixed_memory + 2 * (8 * w + 128) + 8 * w + 7 * piece + after_per_pixel * w;
  if (facts.interlaced) needed += 4 * w * facts.height;
  return needed;
}

decode_result decode_png(const unsigned char* data, std::size_t size, const decoder_limits& limits, rgba_sink& sink,
                         decoder_report& report) {
  report = decoder_report{};
  if (!is_png(data, size)) return decode_result::not_png;
  header h{&limits, 0, size, false, {}, false, 0, false, 0, {}, 0, 0, false};  if (const char* fault = transparency_fault(data, size, h.transparency_present)) {
    report.damage = fault;
    return decode_result::damaged;
  }
  read_state state{data, size, 0, false, {}};
  png_reader reader;
  reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, keep_error, ignore_warning, &state,
                                        obtain_memory, release_memory);
  if (reader.png == nullptr) return decode_result::out_of_memory;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return decode_result::out_of_memory;
  png_set_read_fn(reader.png, &state, read_from_memory);
  if (!limits.check_checksums) {
    png_set_crc_action(reader.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  } else {
    // libpng drops an optional chunk whose checksum is wrong with only a warning; a transparency
    // chunk lost that way would make transparent pixels opaque.
    png_set_crc_action(reader.png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
  }

  auto refused = [&]() {
    if (state.out_of_memory) return decode_result::out_of_memory;
    report.damage = state.message;
    return decode_result::damaged;
  };

  const bool header_read = guarded(reader.png, read_header, reader.info, &h);
  report.facts = h.facts;
  if (!header_read) return refused();
  if (h.transparency_dropped) {
    report.damage = "tRNS: invalid";
    return decode_result::damaged;
  }
  if (h.too_many_pixels) return decode_result::too_many_pixels;
  if (h.over_budget != 0) {
    report.needed = h.over_budget;
    return decode_result::over_budget;
  }
  const std::uint64_t pixels = std::uint64_t{h.facts.width} * h.facts.height;
  if (const char* fault = image_data_fault(data, size, pixels, h.stored_bits, limits.check_checksums)) {
    report.damage = fault;
    return decode_result::damaged;
  }
  const std::size_t sample_bytes = h.sixteen_bits ? 2 : 1;
  const unsigned least_channels = h.palette_entries > 0 ? 1 : 3;
  const unsigned most_channels = h.palette_entries > 0 ? 1 : 4;
  if (h.channels < least_channels || h.channels > most_channels ||
      h.row_bytes / sample_bytes / h.channels < h.facts.width) {
    report.damage = "an unexpected sample layout";
    return decode_result::damaged;
  }

  // Within the budget, so every size below fits a size_t.
  const std::size_t width = h.facts.width;
  std::size_t piece_rows = static_cast<std::size_t>(piece_pixels) / width;
  if (piece_rows == 0) piece_rows = 1;
  if (piece_rows > h.facts.height) piece_rows = h.facts.height;
  byte_buffer decoded;
  byte_buffer picture;
  byte_buffer rgba;
  if (!decoded.obtain(h.row_bytes) || (h.facts.interlaced && !picture.obtain(4 * width * h.facts.height)) ||
      !rgba.obtain(4 * width * piece_rows)) {
    return decode_result::out_of_memory;
  }

  if (!sink.begin(h.facts)) return decode_result::stopped;
  row_plan plan{&h, decoded.data(), picture.data(), rgba.data(), static_cast<std::uint32_t>(piece_rows), &sink, false};
  const bool rows_read = guarded(reader.png, read_rows, reader.info, &plan);
  if (!rows_read) return refused();
  if (plan.stopped) return decode_result::stopped;
  return decode_result::done;
}

}  // namespace tinctor
