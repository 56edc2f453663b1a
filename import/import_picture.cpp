#include "import/import_picture.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "import/decode_picture.hpp"
#include "import/failure_reason.hpp"
#include "import/import_options.hpp"
#include "store/store.hpp"
#include "texel/packing.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace tinctor {

namespace {

int fail(const std::string& message) {
  const std::string line = "tinctor-import: " + message + "\n";
  write_standard_error(line.data(), line.size());
  return import_failed;
}

bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

enum class sink_refusal { none, out_of_memory, too_many_texels, not_power_of_two, cannot_write };

// The rows go straight into the destination's store, opened only once the picture's header
// has been accepted and checked, so a picture refused early leaves no trace. As texels, they
// are packed a piece at a time on the way, by the very code TINCTOR packs with. The system's
// reason for a failure is kept at once, before anything else can overwrite it.
class store_sink final : public picture_sink {
 public:
  store_sink(const char* path, bool texels, const texture_checks& checks)
      : path_(path), texels_(texels), checks_(checks) {}
  bool begin(const picture_facts& facts) override {
    width_ = facts.width;
    if (checks_.most_texels != 0 && std::uint64_t{facts.width} * facts.height > checks_.most_texels) {
      return refuse(sink_refusal::too_many_texels);
    }
    if (checks_.power_of_two && !(is_power_of_two(facts.width) && is_power_of_two(facts.height))) {
      return refuse(sink_refusal::not_power_of_two);
    }
    if (texels_) {
      const std::uint64_t pixels = std::uint64_t{facts.width} * facts.height;
      piece_pixels_ = pixels < largest_piece ? static_cast<std::size_t>(pixels) : largest_piece;
      if (!piece_.obtain(2 * piece_pixels_)) return refuse(sink_refusal::out_of_memory);
    }
    forget_failure();
    opened_ = store_.open(path_) == store_result::done;
    return opened_ || refuse(sink_refusal::cannot_write);
  }
  bool rows(const unsigned char* rgb, std::uint32_t count) override {
    std::size_t left = std::size_t{width_} * count;
    forget_failure();
    if (!texels_) return store_.write(rgb, 3 * left) || refuse(sink_refusal::cannot_write);
    while (left > 0) {
      const std::size_t part = left < piece_pixels_ ? left : piece_pixels_;
      texel::convert_pixels(rgb, piece_.data(), static_cast<std::int32_t>(part));
      if (!store_.write(piece_.data(), 2 * part)) return refuse(sink_refusal::cannot_write);
      rgb += 3 * part;
      left -= part;
    }
    return true;
  }
  bool commit() {
    forget_failure();
    return store_.commit() == store_result::done || refuse(sink_refusal::cannot_write);
  }
  void abandon() {
    if (opened_) store_.abandon();
  }
  sink_refusal refusal() const { return refusal_; }
  const std::string& reason() const { return reason_; }

 private:
  // Always false, for returning from a refusal.
  bool refuse(sink_refusal why) {
    refusal_ = why;
    if (why == sink_refusal::cannot_write) reason_ = failure_reason(path_);
    return false;
  }
  // Texels packed per call of the kernel: enough that its set-up does not show, little
  // enough to stay in the cache beside the rows.
  static constexpr std::size_t largest_piece = std::size_t{32} << 10;
  const char* path_;
  bool texels_;
  texture_checks checks_;
  destination_store store_;
  byte_buffer piece_;
  std::size_t piece_pixels_ = 0;
  std::uint32_t width_ = 0;
  bool opened_ = false;
  sink_refusal refusal_ = sink_refusal::none;
  std::string reason_;
};

std::string size_of(const picture_facts& facts) {
  return std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels";
}

// Whole MiB, rounded up, so that what is over the budget never reads as equal to it.
std::string in_mib(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

int import_picture(int argument_count, char** arguments) {
  // Closed standard descriptors are opened first, so that no file opened here takes the
  // number of standard error and receives its messages.
  begin_run();
  import_options options;
  switch (parse_command_line(argument_count, arguments, options)) {
    case command::import:
      break;
    case command::help:
      std::fputs(help_text, stdout);
      return std::fflush(stdout) == 0 ? import_done : import_failed;
    case command::version:
      std::fputs("tinctor-import " TINCTOR_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? import_done : import_failed;
    case command::usage:
      std::fputs(usage_line, stderr);
      return import_usage;
  }
  const char* picture_path = options.picture;
  const char* out_path = options.output;

  source_file picture;
  std::int64_t length = 0;
  forget_failure();
  switch (picture.open(picture_path, length)) {
    case source_result::done:
      break;
    case source_result::not_found:
      return fail(std::string("cannot open ") + picture_path + failure_reason(picture_path));
    case source_result::is_folder:
      return fail(std::string("cannot read ") + picture_path + ": it is a folder");
    case source_result::read_failed:
      return fail(std::string("cannot read ") + picture_path);
    case source_result::not_positioned:
    case source_result::no_length:
      return fail(std::string("cannot read ") + picture_path + ": its length cannot be had");
  }
  // The whole file in memory, so that libpng decodes from memory as the fuzz target does; it
  // counts against the budget, checked before it is read.
  if (static_cast<std::uint64_t>(length) > memory_budget) {
    return fail(std::string(picture_path) + " holds " + std::to_string(length) + " bytes, more than the " +
                in_mib(memory_budget) + " a picture may take here");
  }
  const auto size = static_cast<std::size_t>(length);
  byte_buffer bytes;
  if (size > 0 && !bytes.obtain(size)) return fail(std::string("not enough memory to read ") + picture_path);
  forget_failure();
  if (size > 0 && !picture.read(bytes.data(), size)) {
    return fail(std::string("cannot read ") + picture_path + failure_reason(picture_path));
  }
  picture.close();

  store_sink sink(out_path, options.texels, options.checks);
  decode_report report;
  const decode_result result = decode_picture(bytes.data(), size, options.decode, sink, report);
  bytes.release();
  if (result != decode_result::done) sink.abandon();
  switch (result) {
    case decode_result::done:
    case decode_result::stopped:
      break;
    case decode_result::not_png:
      return fail(std::string(picture_path) + " is not a PNG picture");
    case decode_result::damaged:
      return fail(std::string(picture_path) + " is a damaged PNG picture (" + report.damage + ")");
    case decode_result::too_many_pixels:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) + ", more than the " +
                  std::to_string(largest_picture) + " TINCTOR takes");
    case decode_result::over_budget:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) +
                  (report.facts.interlaced ? ", interlaced," : ",") + " which would take " + in_mib(report.needed) +
                  ", more than the " + in_mib(memory_budget) + " a picture may take here");
    case decode_result::out_of_memory:
      return fail(std::string("not enough memory to read ") + picture_path);
  }
  if (result == decode_result::done) sink.commit();
  switch (sink.refusal()) {
    case sink_refusal::none:
      break;
    case sink_refusal::out_of_memory:
      return fail(std::string("not enough memory to read ") + picture_path);
    case sink_refusal::too_many_texels:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) + ", more than the " +
                  std::to_string(options.checks.most_texels) + " of --max-texels");
    case sink_refusal::not_power_of_two:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) +
                  ", a side that is not a power of two (--power-of-two)");
    case sink_refusal::cannot_write:
      return fail(std::string("cannot write ") + out_path + sink.reason());
  }
  if (options.verbose && report.raised > 0) {
    const std::string line = std::string("tinctor-import: ") + picture_path + ": " + std::to_string(report.raised) +
                             (report.raised == 1 ? " dark opaque pixel raised to 8,8,8 so that it stays opaque\n"
                                                 : " dark opaque pixels raised to 8,8,8 so that they stay opaque\n");
    write_standard_error(line.data(), line.size());
  }
  return import_done;
}

}  // namespace tinctor
