// libFuzzer target: the importer's decode of a picture from memory, on any bytes, must end in
// one of its refusals or in whole rows, one call to begin() before them and every row of the
// picture, and stay inside its buffers (AddressSanitizer, UndefinedBehaviorSanitizer). Its
// seeds are the test pictures (import_seeds writes them).
#include <cstdint>
#include <cstdlib>

#include "import/decode_picture.hpp"

namespace {

// Small enough that no accepted picture needs more than a few megabytes, whatever its width.
constexpr std::uint64_t most_pixels = std::uint64_t{1} << 20;
constexpr std::uint64_t most_memory = std::uint64_t{16} << 20;

class checking_sink final : public tinctor::picture_sink {
 public:
  explicit checking_sink(tinctor::dark_rule rule) : rule_(rule) {}
  bool begin(const tinctor::picture_facts& facts) override {
    if (began_ || facts.width == 0 || facts.height == 0) std::abort();
    if (std::uint64_t{facts.width} * facts.height > most_pixels) std::abort();
    if (tinctor::memory_needed(facts.width, facts.height, facts.interlaced, 0) > most_memory) std::abort();
    began_ = true;
    facts_ = facts;
    return true;
  }
  bool rows(const unsigned char* rgb, std::uint32_t count) override {
    if (!began_ || count == 0 || count > facts_.height - rows_) std::abort();
    rows_ += count;
    const bool raises = rule_ == tinctor::dark_rule::raise;
    // Every byte is read, so a row shorter than it claims is caught; where dark pixels are
    // raised, the only pixel left that TINCTOR makes transparent is black.
    for (std::size_t i = 0; i < std::size_t{3} * facts_.width * count; i += 3) {
      const bool dark = rgb[i] < 8 && rgb[i + 1] < 8 && rgb[i + 2] < 8;
      if (raises && dark && (rgb[i] | rgb[i + 1] | rgb[i + 2]) != 0) std::abort();
    }
    return true;
  }
  bool began() const { return began_; }
  bool all_rows() const { return began_ && rows_ == facts_.height; }

 private:
  tinctor::dark_rule rule_;
  tinctor::picture_facts facts_;
  bool began_ = false;
  std::uint32_t rows_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings follow the length, so the seeds stay pictures and every rule and toner mode
  // gets its turn, with the chunk checksums checked and, so that mutations reach the rest, not.
  const tinctor::dark_rule rules[] = {tinctor::dark_rule::raise, tinctor::dark_rule::key};
  tinctor::decode_settings settings;
  settings.rule = rules[size % 2];
  settings.most_pixels = most_pixels;
  settings.most_memory = most_memory;
  settings.check_checksums = size / 2 % 2 == 0;
  const tinctor::tone_settings tones[] = {{tinctor::dither_mode::none, tinctor::rounding::truncate},
                                          {tinctor::dither_mode::none, tinctor::rounding::nearest},
                                          {tinctor::dither_mode::ordered, tinctor::rounding::truncate},
                                          {tinctor::dither_mode::diffuse, tinctor::rounding::truncate}};
  settings.tone = tones[size / 4 % 4];
  const tinctor::dark_rule rule = settings.rule;
  checking_sink sink(rule);
  tinctor::decode_report report;
  const tinctor::decode_result result = tinctor::decode_picture(data, size, settings, sink, report);
  switch (result) {
    case tinctor::decode_result::done:
      if (!sink.all_rows()) std::abort();
      if (report.raised > std::uint64_t{report.facts.width} * report.facts.height) std::abort();
      if (rule == tinctor::dark_rule::key && report.raised != 0) std::abort();
      break;
    case tinctor::decode_result::not_png:
    case tinctor::decode_result::too_many_pixels:
    case tinctor::decode_result::over_budget:
      if (sink.began()) std::abort();
      break;
    case tinctor::decode_result::damaged:
      if (report.damage.empty()) std::abort();
      break;
    case tinctor::decode_result::out_of_memory:
      break;
    case tinctor::decode_result::stopped:
      std::abort();  // this sink takes every row
  }
  return 0;
}
