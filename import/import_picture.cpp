#include "import/import_picture.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "import/decode_picture.hpp"
#include "store/file_system.hpp"
#include "store/byte_buffer.hpp"
#include "store/source_file.hpp"
#include "store/store_destination.hpp"
#include "texel/packing.hpp"

namespace tinctor {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "tinctor-import: %s\n", message.c_str());
  return import_failed;
}

// The rows go straight into the destination's store, opened only once the picture's header
// has been accepted, so a picture refused early leaves no trace. As texels, they are packed
// a piece at a time on the way, by the very code TINCTOR packs with.
// What a texture must be for the console it is meant for, checked before anything is written.
struct texture_checks {
  std::uint64_t most_texels = 0;  // 0: no limit
  bool power_of_two = false;
};

bool is_power_of_two(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

enum class sink_refusal { none, out_of_memory, too_many_texels, not_power_of_two };

class store_sink final : public picture_sink {
 public:
  store_sink(const char* path, bool texels, const texture_checks& checks)
      : path_(path), texels_(texels), checks_(checks) {}
  bool begin(const picture_facts& facts) override {
    width_ = facts.width;
    if (checks_.most_texels != 0 && std::uint64_t{facts.width} * facts.height > checks_.most_texels) {
      refusal_ = sink_refusal::too_many_texels;
      return false;
    }
    if (checks_.power_of_two && !(is_power_of_two(facts.width) && is_power_of_two(facts.height))) {
      refusal_ = sink_refusal::not_power_of_two;
      return false;
    }
    if (texels_) {
      const std::uint64_t pixels = std::uint64_t{facts.width} * facts.height;
      piece_pixels_ = pixels < largest_piece ? static_cast<std::size_t>(pixels) : largest_piece;
      if (!piece_.obtain(2 * piece_pixels_)) {
        refusal_ = sink_refusal::out_of_memory;
        return false;
      }
    }
    opened_ = store_.open(path_) == store_result::done;
    write_failed_ = !opened_;
    return opened_;
  }
  bool rows(const unsigned char* rgb, std::uint32_t count) override {
    std::size_t left = std::size_t{width_} * count;
    if (!texels_) {
      if (!store_.write(rgb, 3 * left)) write_failed_ = true;
      return !write_failed_;
    }
    for (; left > 0 && !write_failed_;) {
      const std::size_t part = left < piece_pixels_ ? left : piece_pixels_;
      texel::convert_pixels(rgb, piece_.data(), static_cast<std::int32_t>(part));
      if (!store_.write(piece_.data(), 2 * part)) write_failed_ = true;
      rgb += 3 * part;
      left -= part;
    }
    return !write_failed_;
  }
  sink_refusal refusal() const { return refusal_; }
  bool commit() { return store_.commit() == store_result::done; }
  void abandon() {
    if (opened_) store_.abandon();
  }

 private:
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
  bool write_failed_ = false;
  sink_refusal refusal_ = sink_refusal::none;
};

struct import_options {
  decode_settings decode;
  bool texels = false;
  bool verbose = false;  // the count of dark pixels raised, which a build log does not want
  texture_checks checks;
};

// A whole number from 1 to `most`, or 0.
std::uint64_t whole_number(const char* text, std::uint64_t most) {
  if (*text == '\0') return 0;
  std::uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(*c - '0');
    if (value > most) return 0;
  }
  return value;
}

bool starts_with(const char* text, const char* start, const char*& rest) {
  const std::size_t length = std::strlen(start);
  if (std::strncmp(text, start, length) != 0) return false;
  rest = text + length;
  return true;
}

bool parse_option(const char* text, import_options& options) {
  const char* value = nullptr;
  if (std::strcmp(text, "--dark=raise") == 0) {
    options.decode.rule = dark_rule::raise;
  } else if (std::strcmp(text, "--dark=key") == 0) {
    options.decode.rule = dark_rule::key;
  } else if (std::strcmp(text, "--texels") == 0) {
    options.texels = true;
  } else if (std::strcmp(text, "--verbose") == 0) {
    options.verbose = true;
  } else if (std::strcmp(text, "--power-of-two") == 0) {
    options.checks.power_of_two = true;
  } else if (starts_with(text, "--max-texels=", value)) {
    options.checks.most_texels = whole_number(value, largest_picture);
    return options.checks.most_texels != 0;
  } else {
    return false;
  }
  return true;
}

// Every argument before the last two is an option; `--` may end them, for a script that
// cannot tell what its names start with.
bool parse_arguments(int argument_count, char** arguments, import_options& options) {
  if (argument_count < 3) return false;
  for (int i = 1; i < argument_count - 2; ++i) {
    if (std::strcmp(arguments[i], "--") == 0 && i == argument_count - 3) break;
    if (!parse_option(arguments[i], options)) return false;
  }
  return true;
}

}  // namespace

int import_picture(int argument_count, char** arguments) {
  // Closed standard descriptors are opened first, so that no file opened here takes the
  // number of standard error and receives its messages.
  begin_run();
  import_options options;
  if (!parse_arguments(argument_count, arguments, options)) {
    std::fprintf(stderr, "usage: tinctor-import [--dark=raise|--dark=key] PICTURE OUT\n");
    return import_usage;
  }
  const char* picture_path = arguments[argument_count - 2];
  const char* out_path = arguments[argument_count - 1];

  source_file picture;
  std::int64_t length = 0;
  switch (picture.open(picture_path, length)) {
    case source_result::done:
      break;
    case source_result::not_found:
      return fail(std::string("cannot open ") + picture_path);
    case source_result::is_folder:
      return fail(std::string("cannot read ") + picture_path + ": it is a folder");
    case source_result::not_positioned:
    case source_result::no_length:
      return fail(std::string("cannot read ") + picture_path + ": its length cannot be had");
  }
  // The whole file in memory, so that libpng decodes from memory as the fuzz target does.
  if (static_cast<std::uint64_t>(length) > SIZE_MAX) {
    return fail(std::string("not enough memory to read ") + picture_path);
  }
  const auto size = static_cast<std::size_t>(length);
  byte_buffer bytes;
  if (size > 0 && !bytes.obtain(size)) return fail(std::string("not enough memory to read ") + picture_path);
  if (size > 0 && !picture.read(bytes.data(), size)) return fail(std::string("cannot read ") + picture_path);
  picture.close();

  store_sink sink(out_path, options.texels, options.checks);
  decode_report report;
  const decode_result result = decode_picture(bytes.data(), size, options.decode, sink, report);
  bytes.release();
  if (result != decode_result::done) sink.abandon();
  switch (result) {
    case decode_result::done:
      break;
    case decode_result::not_png:
      return fail(std::string(picture_path) + " is not a PNG picture");
    case decode_result::damaged:
      return fail(std::string(picture_path) + " is a damaged PNG picture (" + report.damage + ")");
    case decode_result::too_many_pixels:
      return fail(std::string(picture_path) + " has " + std::to_string(report.facts.width) + " x " +
                  std::to_string(report.facts.height) + " pixels, more than the " +
                  std::to_string(largest_picture) + " TINCTOR takes");
    case decode_result::out_of_memory:
      return fail(std::string("not enough memory to read ") + picture_path);
    case decode_result::stopped:
      break;
  }
  const std::string size_text = std::to_string(report.facts.width) + " x " + std::to_string(report.facts.height);
  switch (sink.refusal()) {
    case sink_refusal::none:
      if (result == decode_result::stopped) return fail(std::string("cannot write ") + out_path);
      break;
    case sink_refusal::out_of_memory:
      return fail(std::string("not enough memory to read ") + picture_path);
    case sink_refusal::too_many_texels:
      return fail(std::string(picture_path) + " has " + size_text + " pixels, more than the " +
                  std::to_string(options.checks.most_texels) + " of --max-texels");
    case sink_refusal::not_power_of_two:
      return fail(std::string(picture_path) + " has " + size_text +
                  " pixels, a side that is not a power of two (--power-of-two)");
  }
  if (!sink.commit()) return fail(std::string("cannot write ") + out_path);
  if (options.verbose && report.raised > 0) {
    std::fprintf(stderr, "tinctor-import: %s: %llu dark opaque %s raised to 8,8,8 so that %s opaque\n",
                 picture_path, static_cast<unsigned long long>(report.raised),
                 report.raised == 1 ? "pixel" : "pixels", report.raised == 1 ? "it stays" : "they stay");
  }
  return import_done;
}

}  // namespace tinctor
