#include "import/import_picture.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "import/decode_picture.hpp"
#include "store/store.hpp"

namespace tinctor {

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "tinctor-import: %s\n", message.c_str());
  return import_failed;
}

// The rows go straight into the destination's store, opened only once the picture's header
// has been accepted, so a picture refused early leaves no trace.
class store_sink final : public picture_sink {
 public:
  explicit store_sink(const char* path) : path_(path) {}
  bool begin(const picture_facts& facts) override {
    width_ = facts.width;
    opened_ = store_.open(path_) == store_result::done;
    write_failed_ = !opened_;
    return opened_;
  }
  bool rows(const unsigned char* rgb, std::uint32_t count) override {
    if (!store_.write(rgb, std::size_t{3} * width_ * count)) write_failed_ = true;
    return !write_failed_;
  }
  bool write_failed() const { return write_failed_; }
  bool commit() { return store_.commit() == store_result::done; }
  void abandon() {
    if (opened_) store_.abandon();
  }

 private:
  const char* path_;
  destination_store store_;
  std::uint32_t width_ = 0;
  bool opened_ = false;
  bool write_failed_ = false;
};

bool parse_option(const char* text, dark_rule& rule) {
  if (std::strcmp(text, "--dark=raise") == 0) {
    rule = dark_rule::raise;
  } else if (std::strcmp(text, "--dark=key") == 0) {
    rule = dark_rule::key;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int import_picture(int argument_count, char** arguments) {
  // Closed standard descriptors are opened first, so that no file opened here takes the
  // number of standard error and receives its messages.
  begin_run();
  decode_settings settings;
  // The option, when there is one, comes first; so a picture's name may start with a dash.
  const bool usage = argument_count < 3 || argument_count > 4 ||
                     (argument_count == 4 && !parse_option(arguments[1], settings.rule));
  if (usage) {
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

  store_sink sink(out_path);
  decode_report report;
  const decode_result result = decode_picture(bytes.data(), size, settings, sink, report);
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
