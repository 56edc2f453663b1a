// What every decoder of an input format gives: the picture's size from its header, then its
// rows as 8-bit red, green, blue and alpha, top to bottom. The pixel rules (pixel_rules.hpp)
// and the texel encoders take it from there, whatever the file was.
#ifndef TINCTOR_IMPORT_PICTURE_DECODER_HPP
#define TINCTOR_IMPORT_PICTURE_DECODER_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace tinctor {

enum class decode_result {
  done,
  not_png,          // in no input format the importer reads (PNG is the one)
  damaged,          // the decoder refused it; the report says why
  too_many_pixels,  // more pixels than the limit
  over_budget,      // decoding it would take more memory than the budget
  out_of_memory,
  stopped,          // the sink refused the picture or a row
};

struct picture_facts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool interlaced = false;
};

// Where a decoder's rows go. begin() is called once, after the header has been read and
// accepted and before any row; rows() with one or more whole rows (4 * width bytes each:
// red, green, blue, alpha, 8 bits each, alpha as stored), in order. The rows may be changed in
// place. Returning false from either stops the decode with decode_result::stopped.
class rgba_sink {
 public:
  virtual bool begin(const picture_facts& facts) = 0;
  virtual bool rows(unsigned char* rgba, std::uint32_t count) = 0;

 protected:
  ~rgba_sink() = default;
};

struct decoder_limits {
  std::uint64_t most_pixels = 0;
  std::uint64_t most_memory = 0;
  // What the steps after the decoder set aside for each pixel of a row, counted in the budget.
  std::uint64_t after_per_pixel = 0;
  // Off only for fuzzing, so that mutated bytes get past the checksums into the rest.
  bool check_checksums = true;
};

struct decoder_report {
  picture_facts facts;       // valid once the header was read
  std::uint64_t needed = 0;  // the memory the picture would take, for decode_result::over_budget
  std::string damage;        // the reason, for decode_result::damaged
};

// One input format: whether the bytes are in it (from their first bytes), and its decoder.
struct picture_decoder {
  bool (*recognises)(const unsigned char* data, std::size_t size);
  decode_result (*decode)(const unsigned char* data, std::size_t size, const decoder_limits& limits, rgba_sink& sink,
                          decoder_report& report);
  // What decoding takes, from the header's facts, the file's size and what comes after.
  std::uint64_t (*memory_needed)(const picture_facts& facts, std::uint64_t file_size, std::uint64_t after_per_pixel);
};

}  // namespace tinctor

#endif
