#include "import/decode_picture.hpp"

#include <png.h>

#include <cstring>

#include "store/byte_buffer.hpp"
#include "store/system_calls.hpp"

namespace tinctor {

namespace {

// Rows are handed to the sink this many bytes at a time at most (at least one row), so that a
// picture of small rows is not written a few bytes per call.
constexpr std::size_t chunk_bytes = std::size_t{256} << 10;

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

struct header {
  std::uint64_t most_pixels;
  picture_facts facts;
  bool too_many_pixels;
  int passes;
  std::size_t row_bytes;  // after the transformations below
  unsigned channels;      // 3 or 4
  bool sixteen_bits;
};

void read_header(png_structp png, png_infop info, void* context) {
  auto* h = static_cast<header*>(context);
  // PNG's own limit; the pixel count is checked below against TINCTOR's.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int depth = 0;
  int colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  h->facts.width = width;
  h->facts.height = height;
  const bool has_key = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (std::uint64_t{width} * height > h->most_pixels) {
    h->too_many_pixels = true;
    return;  // before libpng sets aside any row
  }
  // Only the layout changes: no gamma or colour step is asked for, so samples stay as stored.
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_key) png_set_tRNS_to_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  h->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->row_bytes = png_get_rowbytes(png, info);
  h->channels = png_get_channels(png, info);
  h->sixteen_bits = png_get_bit_depth(png, info) == 16;
}

struct row_plan {
  const header* h;
  bool raise;
  unsigned char* row;    // one decoded row, or the whole decoded picture when interlaced
  unsigned char* chunk;  // rows of RGB for the sink
  std::uint32_t chunk_rows;
  picture_sink* sink;
  std::uint64_t raised;
  bool stopped;
};

unsigned sample(const unsigned char* in, std::size_t index, bool sixteen_bits) {
  if (!sixteen_bits) return in[index];
  // v * 255 / 65535 to the nearest is v / 257 to the nearest; 257 is odd, so there is no tie.
  const unsigned value = static_cast<unsigned>(in[2 * index] << 8 | in[2 * index + 1]);
  return (value + 128) / 257;
}

void convert_row(const unsigned char* in, unsigned char* out, row_plan* p) {
  const unsigned channels = p->h->channels;
  const bool sixteen = p->h->sixteen_bits;
  for (std::uint32_t x = 0; x < p->h->facts.width; ++x, out += 3) {
    const std::size_t first = std::size_t{x} * channels;
    const unsigned alpha = channels == 4 ? sample(in, first + 3, sixteen) : 255;
    unsigned red = sample(in, first, sixteen);
    unsigned green = sample(in, first + 1, sixteen);
    unsigned blue = sample(in, first + 2, sixteen);
    if (alpha < 128) {
      red = green = blue = 0;
    } else if (p->raise && red < 8 && green < 8 && blue < 8) {
      // The darkest colour whose texel stays opaque.
      red = green = blue = 8;
      ++p->raised;
    }
    out[0] = static_cast<unsigned char>(red);
    out[1] = static_cast<unsigned char>(green);
    out[2] = static_cast<unsigned char>(blue);
  }
}

void read_rows(png_structp png, png_infop, void* context) {
  auto* p = static_cast<row_plan*>(context);
  const header& h = *p->h;
  const bool interlaced = h.passes > 1;
  if (interlaced) {
    // Each pass fills in more of every row, so the whole picture is needed before any row is.
    for (int pass = 0; pass < h.passes; ++pass) {
      for (std::uint32_t y = 0; y < h.facts.height; ++y) png_read_row(png, p->row + y * h.row_bytes, nullptr);
    }
  }
  const std::size_t out_row = 3 * std::size_t{h.facts.width};
  std::uint32_t filled = 0;
  for (std::uint32_t y = 0; y < h.facts.height; ++y) {
    const unsigned char* in = p->row;
    if (interlaced) {
      in += y * h.row_bytes;
    } else {
      png_read_row(png, p->row, nullptr);
    }
    convert_row(in, p->chunk + filled * out_row, p);
    if (++filled == p->chunk_rows || y + 1 == h.facts.height) {
      if (!p->sink->rows(p->chunk, filled)) {
        p->stopped = true;
        return;
      }
      filled = 0;
    }
  }
  // What follows the picture data is checked too: a picture cut short after its last row, or
  // with a damaged checksum there, is as damaged as one cut in the middle.
  png_read_end(png, nullptr);
}

}  // namespace

decode_result decode_picture(const unsigned char* data, std::size_t size, const decode_settings& settings,
                             picture_sink& sink, decode_report& report) {
  report = decode_report{};
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return decode_result::not_png;
  read_state state{data, size, 0, false, {}};
  png_reader reader;
  reader.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, keep_error, ignore_warning, &state,
                                        obtain_memory, release_memory);
  if (reader.png == nullptr) return decode_result::out_of_memory;
  reader.info = png_create_info_struct(reader.png);
  if (reader.info == nullptr) return decode_result::out_of_memory;
  png_set_read_fn(reader.png, &state, read_from_memory);
  if (!settings.check_checksums) {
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

  header h{settings.most_pixels, {}, false, 0, 0, 0, false};
  const bool header_read = guarded(reader.png, read_header, reader.info, &h);
  report.facts = h.facts;
  if (!header_read) return refused();
  if (h.too_many_pixels) return decode_result::too_many_pixels;
  const std::size_t sample_bytes = h.sixteen_bits ? 2 : 1;
  if (h.channels < 3 || h.channels > 4 || h.row_bytes / sample_bytes / h.channels < h.facts.width) {
    report.damage = "an unexpected sample layout";
    return decode_result::damaged;
  }

  const bool interlaced = h.passes > 1;
  if (interlaced && h.row_bytes > SIZE_MAX / h.facts.height) return decode_result::out_of_memory;
  byte_buffer decoded;
  if (!decoded.obtain(interlaced ? h.row_bytes * h.facts.height : h.row_bytes)) {
    return decode_result::out_of_memory;
  }
  const std::size_t out_row = 3 * std::size_t{h.facts.width};
  std::size_t chunk_rows = chunk_bytes / out_row;
  if (chunk_rows == 0) chunk_rows = 1;
  if (chunk_rows > h.facts.height) chunk_rows = h.facts.height;
  byte_buffer chunk;
  if (!chunk.obtain(chunk_rows * out_row)) return decode_result::out_of_memory;

  if (!sink.begin(h.facts)) return decode_result::stopped;
  const bool raise = settings.rule == dark_rule::raise;
  row_plan plan{&h, raise, decoded.data(), chunk.data(), static_cast<std::uint32_t>(chunk_rows), &sink, 0, false};
  const bool rows_read = guarded(reader.png, read_rows, reader.info, &plan);
  report.raised = plan.raised;
  if (!rows_read) return refused();
  if (plan.stopped) return decode_result::stopped;
  return decode_result::done;
}

}  // namespace tinctor
