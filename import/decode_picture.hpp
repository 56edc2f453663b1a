// A PNG picture decoded from memory into the converter's input: rows of 24-bit RGB, top to
// bottom. Kept apart from the command line so that the fuzz target decodes exactly as the
// program does.
#ifndef TINCTOR_IMPORT_DECODE_PICTURE_HPP
#define TINCTOR_IMPORT_DECODE_PICTURE_HPP

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/dither.hpp"

namespace tinctor {

// What happens to an opaque pixel whose three components are all below 8, which TINCTOR would
// make the transparent texel. Only the pixels decide, never how the picture is stored.
enum class dark_rule {
  raise,  // raised to 8,8,8, the darkest grey that stays opaque
  key,    // kept: it becomes transparent, as black in a colour-keyed picture
};

enum class decode_result {
  done,
  not_png,          // does not start with the PNG signature
  damaged,          // libpng or the checks here refused it; the report says why
  too_many_pixels,  // more pixels than the limit
  over_budget,      // decoding it would take more memory than the budget
  out_of_memory,
  stopped,          // the sink refused the picture or a row
};

// The most pixels TINCTOR takes: three bytes each, its source must stay below 2 GiB.
constexpr std::uint64_t largest_picture = 2147483647 / 3;

// The most memory one import may take, the file itself and the program included: enough for an
// interlaced picture of 5632 x 5632 pixels (which must be held whole) or rows of 3 million.
constexpr std::uint64_t memory_budget = std::uint64_t{128} << 20;

// What decoding a picture takes, worked out from its header alone before any of it is set
// aside: `file_size` bytes of file; libpng's two rows (at most 8 bytes a pixel each), the row
// as decoded (at most 8 bytes a pixel) and the rows on their way (7 bytes a pixel, in pieces
// of at least 64 Ki pixels) and the toner's rows of errors (9 bytes a pixel); for an interlaced
// picture the whole of it at 4 bytes a pixel; and 5 MiB for the program, libpng and zlib.
std::uint64_t memory_needed(std::uint32_t width, std::uint32_t height, bool interlaced, std::uint64_t file_size);

struct picture_facts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool interlaced = false;
};

// Where the rows go. begin() is called once, after the header has been read and accepted and
// before any row; rows() with one or more whole rows (3 * width bytes each), in order.
// Returning false from either stops the decode with decode_result::stopped.
class picture_sink {
 public:
  virtual bool begin(const picture_facts& facts) = 0;
  virtual bool rows(const unsigned char* rgb, std::uint32_t count) = 0;

 protected:
  ~picture_sink() = default;
};

struct decode_report {
  picture_facts facts;       // valid once the header was read
  std::uint64_t raised = 0;  // opaque dark pixels raised to 8
  std::uint64_t needed = 0;  // the memory the picture would take, for decode_result::over_budget
  std::string damage;        // the reason, for decode_result::damaged
};

struct decode_settings {
  dark_rule rule = dark_rule::raise;
  tone_settings tone;  // the dither and the rounding to the console's levels
  std::uint64_t most_pixels = largest_picture;
  std::uint64_t most_memory = memory_budget;
  // Off only for fuzzing, so that mutated bytes get past the chunk checksums into the rest.
  bool check_checksums = true;
};

// Samples are taken as stored (no gamma, chromaticity or profile is applied, and the chunks
// that carry them, text, time and every other chunk the pixels do not need are skipped
// unread): fewer than 8 bits are scaled to the full range, 16 bits are rounded to the nearest
// 8-bit value, grey becomes equal red, green and blue. A pixel whose alpha is below half
// (8-bit alpha < 128, 16-bit alpha < 32768, which is the same as its rounded 8-bit value being
// < 128) is written as black. The toner then brings the opaque pixels to the console's levels
// as the settings ask (as given by default), and after it the dark rule decides for the dark
// opaque pixels, so that no opaque pixel becomes the transparent texel unless keyed.
// A palette index beyond the palette and a transparency chunk that is out of place, of the
// wrong length or repeated are damage, as libpng would otherwise drop them silently.
decode_result decode_picture(const unsigned char* data, std::size_t size, const decode_settings& settings,
                             picture_sink& sink, decode_report& report);

}  // namespace tinctor

#endif
