#include "import/picture_facts.hpp"

#include <cstdint>

namespace tinctor {

namespace {

// Takes the header's facts and stops the decode before any row.
class facts_only final : public picture_sink {
 public:
  bool begin(const picture_facts& facts) override {
    facts_ = facts;
    seen_ = true;
    return false;
  }
  bool rows(const unsigned char*, std::uint32_t) override { return false; }

  picture_facts facts_;
  bool seen_ = false;
};

}  // namespace

decode_result read_picture_facts(const unsigned char* data, std::size_t size, picture_facts& facts) {
  // No picture has fewer than one pixel, so the decoder stops right after the header, before
  // it sets aside anything for the rows (an interlaced picture's would be the whole picture).
  decode_settings settings;
  settings.most_pixels = 0;
  facts_only sink;
  decode_report report;
  const decode_result result = decode_picture(data, size, settings, sink, report);
  if (result == decode_result::too_many_pixels) {
    facts = report.facts;
    return decode_result::done;
  }
  if (result == decode_result::stopped && sink.seen_) {
    facts = sink.facts_;
    return decode_result::done;
  }
  return result == decode_result::done ? decode_result::damaged : result;
}

}  // namespace tinctor
