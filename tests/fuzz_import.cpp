// libFuzzer target: the importer's decode of a picture from memory, on any bytes, must end in
// one of its refusals or in whole rows, one call to begin() before them and every row of the
// picture, and stay inside its buffers (AddressSanitizer, UndefinedBehaviorSanitizer). Its
// seeds are the test pictures (import_seeds writes them).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "import/decode_picture.hpp"
#include "palette/palette.hpp"

namespace {

// Small enough that no accepted picture needs more than a few megabytes, whatever its width.
constexpr std::uint64_t most_pixels = std::uint64_t{1} << 20;
constexpr std::uint64_t most_memory = std::uint64_t{16} << 20;

class checking_sink final : public tinctor::picture_sink {
 public:
  explicit checking_sink(const tinctor::decode_settings& settings) : settings_(settings) {}
  bool begin(const tinctor::picture_facts& facts) override {
    if (began_ || facts.width == 0 || facts.height == 0) std::abort();
    if (std::uint64_t{facts.width} * facts.height > most_pixels) std::abort();
    if (tinctor::memory_needed(facts.width, facts.height, facts.interlaced, 0, settings_) > most_memory) std::abort();
    began_ = true;
    facts_ = facts;
    return true;
  }
  bool rows(const unsigned char* ready, std::uint32_t count) override {
    if (!began_ || count == 0 || count > facts_.height - rows_) std::abort();
    rows_ += count;
    const bool raises = settings_.rule == tinctor::dark_rule::raise;
    const bool keys = settings_.rule == tinctor::dark_rule::key;
    const tinctor::format_facts& format = tinctor::facts_of(settings_.format);
    // Every byte is read, so a row shorter than it claims is caught. A transparent pixel is all
    // zero. In TINCTOR's source, where dark pixels are raised, the only pixel left that TINCTOR
    // makes transparent is black; in a texture format with the colour key, no dark pixel is
    // left opaque; an intensity format's three components are one.
    for (std::size_t i = 0; i < std::size_t{4} * facts_.width * count; i += 4) {
      const bool dark = ready[i] < 8 && ready[i + 1] < 8 && ready[i + 2] < 8;
      const bool lit = (ready[i] | ready[i + 1] | ready[i + 2]) != 0;
      if (ready[i + 3] == 0 && lit) std::abort();
      if (!settings_.texels && raises && dark && lit) std::abort();
      if (settings_.texels && keys && dark && ready[i + 3] != 0) std::abort();
      if (settings_.texels && format.intensity && (ready[i] != ready[i + 1] || ready[i] != ready[i + 2])) std::abort();
    }
    out_.resize(std::size_t{4} * facts_.width * count);
    if (!settings_.texels) return true;
    if (format.palette_size == 0) {
      format.encode(ready, std::size_t{facts_.width} * count, out_.data());
    } else if (mapper_ == nullptr) {
      census_->add_rows(ready, facts_.width, count);
    } else {
      // The second pass: every index within the palette.
      mapper_->rows(ready, count, out_.data());
      for (std::size_t i = 0; i < std::size_t{facts_.width} * count; ++i) {
        if (out_[i] >= format.palette_size || (out_[i] >= palette_->count && palette_->count != 0)) std::abort();
      }
    }
    return true;
  }
  // The colour-indexed formats' two passes: the pixels counted, then mapped to the palette.
  void count_into(tinctor::palette::colour_census* census) { census_ = census; }
  bool map_to(tinctor::palette::palette_mapper* mapper, const tinctor::palette::texel_palette* chosen) {
    mapper_ = mapper;
    palette_ = chosen;
    began_ = false;
    rows_ = 0;
    return mapper->begin(facts_.width, *chosen, settings_.tone.dither);
  }
  bool began() const { return began_; }
  bool all_rows() const { return began_ && rows_ == facts_.height; }

 private:
  const tinctor::decode_settings& settings_;
  std::vector<unsigned char> out_;
  tinctor::palette::colour_census* census_ = nullptr;
  tinctor::palette::palette_mapper* mapper_ = nullptr;
  const tinctor::palette::texel_palette* palette_ = nullptr;
  tinctor::picture_facts facts_;
  bool began_ = false;
  std::uint32_t rows_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings follow the length, so the seeds stay pictures and every rule, toner mode and
  // output gets its turn, with the chunk checksums checked and, so that mutations reach the
  // rest, not.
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
  // TINCTOR's source, then each texture format.
  const std::size_t output = size / 16 % (1 + std::size(tinctor::texture_formats));
  settings.texels = output != 0;
  if (settings.texels) settings.format = tinctor::texture_formats[output - 1].format;
  const unsigned entries = tinctor::facts_of(settings.format).palette_size;
  const bool indexed = settings.texels && entries != 0;
  const tinctor::dark_rule rule = settings.rule;
  checking_sink sink(settings);
  // 512 KiB of counts: on the heap.
  std::unique_ptr<tinctor::palette::colour_census> census;
  if (indexed) {
    census.reset(new tinctor::palette::colour_census);
    sink.count_into(census.get());
  }
  tinctor::decode_report report;
  const tinctor::decode_result result = tinctor::decode_picture(data, size, settings, sink, report);
  if (indexed && result == tinctor::decode_result::done) {
    tinctor::palette::texel_palette chosen;
    tinctor::palette::palette_mapper mapper;
    if (tinctor::palette::choose_palette(*census, entries, chosen) && sink.map_to(&mapper, &chosen)) {
      tinctor::decode_report again;
      if (tinctor::decode_picture(data, size, settings, sink, again) != tinctor::decode_result::done) std::abort();
    }
  }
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
