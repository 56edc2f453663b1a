#include "import/decode_picture.hpp"

#include "import/png_decoder.hpp"

namespace tinctor {

namespace {

// The input formats, tried in turn. A new one is its decoder and its line.
constexpr picture_decoder decoders[] = {
    {is_png, decode_png, png_memory_needed},
};

// The pixel rules between the decoder and the sink.
class ruled_sink final : public rgba_sink {
 public:
  ruled_sink(const pixel_settings& settings, picture_sink& sink) : settings_(settings), sink_(sink) {}
  bool begin(const picture_facts& facts) override {
    if (!rules_.begin(facts.width, settings_)) {
      out_of_memory_ = true;
      return false;
    }
    return sink_.begin(facts);
  }
  bool rows(unsigned char* rgba, std::uint32_t count) override {
    rules_.apply(rgba, count);
    return sink_.rows(rgba, count);
  }
  bool out_of_memory() const { return out_of_memory_; }
  const pixel_rules& rules() const { return rules_; }

 private:
  const pixel_settings& settings_;
  picture_sink& sink_;
  pixel_rules rules_;
  bool out_of_memory_ = false;
};

}  // namespace

std::uint64_t memory_needed(std::uint32_t width, std::uint32_t height, bool interlaced, std::uint64_t file_size,
                            const pixel_settings& settings) {
  picture_facts facts;
  facts.width = width;
  facts.height = height;
  facts.interlaced = interlaced;
  // What a PNG takes, the format whose needs the budget's figures are given in.
  return decoders[0].memory_needed(facts, file_size, pixel_rules::memory_per_pixel(settings));
}

decode_result decode_picture(const unsigned char* data, std::size_t size, const decode_settings& settings,
                             picture_sink& sink, decode_report& report) {
  report = decode_report{};
  for (const picture_decoder& decoder : decoders) {
    if (!decoder.recognises(data, size)) continue;
    decoder_limits limits;
    limits.most_pixels = settings.most_pixels;
    limits.most_memory = settings.most_memory;
    limits.after_per_pixel = pixel_rules::memory_per_pixel(settings);
    limits.check_checksums = settings.check_checksums;
    ruled_sink ruled(settings, sink);
    decoder_report decoded;
    decode_result result = decoder.decode(data, size, limits, ruled, decoded);
    if (result == decode_result::stopped && ruled.out_of_memory()) result = decode_result::out_of_memory;
    report.facts = decoded.facts;
    report.needed = decoded.needed;
    report.damage = decoded.damage;
    report.raised = ruled.rules().raised();
    report.keyed = ruled.rules().keyed();
    return result;
  }
  return decode_result::not_png;
}

}  // namespace tinctor
