// A picture decoded from memory and brought to what the output takes: the decoder of its
// input format (picture_decoder.hpp; PNG is the one), then the pixel rules (pixel_rules.hpp).
// Kept apart from the command line so that the fuzz target decodes exactly as the program does.
#ifndef TINCTOR_IMPORT_DECODE_PICTURE_HPP
#define TINCTOR_IMPORT_DECODE_PICTURE_HPP

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/picture_decoder.hpp"
#include "import/pixel_rules.hpp"

namespace tinctor {

// The most pixels TINCTOR takes: three bytes each, its source must stay below 2 GiB.
constexpr std::uint64_t largest_picture = 2147483647 / 3;

// The most memory one import may take, the file itself and the program included: enough for an
// interlaced picture of 5632 x 5632 pixels (which must be held whole) or rows of 3 million.
constexpr std::uint64_t memory_budget = std::uint64_t{128} << 20;

struct decode_settings : pixel_settings {
  std::uint64_t most_pixels = largest_picture;
  std::uint64_t most_memory = memory_budget;
  // Off only for fuzzing, so that mutated bytes get past the chunk checksums into the rest.
  bool check_checksums = true;
};

// What decoding a PNG picture takes with these settings, worked out from its header alone
// (png_decoder.hpp), the pixel rules' rows (the toner's rows of errors) included.
std::uint64_t memory_needed(std::uint32_t width, std::uint32_t height, bool interlaced, std::uint64_t file_size,
                            const pixel_settings& settings = {});

// Where the rows go once the pixel rules are done with them: begin() once, after the header
// has been read and accepted and before any row; rows() with one or more whole rows of 4 *
// width bytes each, as texel_encoders.hpp describes them (for TINCTOR's source, the first
// three bytes of each pixel). Returning false from either stops the decode with
// decode_result::stopped.
class picture_sink {
 public:
  virtual bool begin(const picture_facts& facts) = 0;
  virtual bool rows(const unsigned char* ready, std::uint32_t count) = 0;

 protected:
  ~picture_sink() = default;
};

struct decode_report {
  picture_facts facts;       // valid once the header was read
  std::uint64_t raised = 0;  // opaque dark pixels raised to 8
  std::uint64_t keyed = 0;   // opaque dark pixels made transparent by the colour key
  std::uint64_t needed = 0;  // the memory the picture would take, for decode_result::over_budget
  std::string damage;        // the reason, for decode_result::damaged
};

decode_result decode_picture(const unsigned char* data, std::size_t size, const decode_settings& settings,
                             picture_sink& sink, decode_report& report);

}  // namespace tinctor

#endif
