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
class store_sink final : public picture_sink {
 public:
  store_sink(const char* path, bool texels) : path_(path), texels_(texels) {}
  bool begin(const picture_facts& facts) override {
    width_ = facts.width;
    if (texels_) {
      const std::uint64_t pixels = std::uint64_t{facts.width} * facts.height;
      piece_pixels_ = pixels < largest_piece ? static_cast<std::size_t>(pixels) : largest_piece;
      if (!piece_.obtain(2 * piece_pixels_)) {
        out_of_memory_ = true;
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
  bool out_of_memory() const { return out_of_memory_; }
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
  destination_store store_;
  byte_buffer piece_;
  std::size_t piece_pixels_ = 0;
  std::uint32_t width_ = 0;
  bool opened_ = false;
  bool write_failed_ = false;
  bool out_of_memory_ = false;
};

struct import_options {
  decode_settings decode;
  bool texels = false;
};

bool parse_option(const char* text, import_options& options) {
  if (std::strcmp(text, "--dark=raise") == 0) {
    options.decode.rule = dark_rule::raise;
  } else if (std::strcmp(text, "--dark=key") == 0) {
    options.decode.rule = dark_rule::key;
  } else if (std::strcmp(text, "--texels") == 0) {
    options.texels = true;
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

  store_sink sink(out_path, options.texels);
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
      if (sink.out_of_memory()) return fail(std::string("not enough memory to read ") + picture_path);
      return fail(std::string("cannot write ") + out_path);
  }
  if (!sink.commit()) return fail(std::string("cannot write ") + out_path);
  if (report.raised > 0) {
    std::fprintf(stderr, "tinctor-import: %s: %llu dark opaque %s raised to 8,8,8 so that %s opaque\n",
                 picture_path, static_cast<unsigned long long>(report.raised),
                 report.raised == 1 ? "pixel" : "pixels", report.raised == 1 ? "it stays" : "they stay");
  }
  return import_done;
}

}  // namespace tinctor
