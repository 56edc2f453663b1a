#include "import/import_picture.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "companion/failure_reason.hpp"
#include "import/decode_picture.hpp"
#include "import/import_options.hpp"
#include "palette/palette.hpp"
#include "store/store.hpp"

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

enum class sink_refusal {
  none,
  out_of_memory,
  too_many_texels,
  not_power_of_two,
  beyond_texture_memory,
  not_whole_lines,
  cannot_write
};

// The console's texture memory, and its lines; a colour-indexed texture has half of it, the
// palette taking the other half.
constexpr std::uint64_t texture_memory = 4096;
constexpr std::uint64_t line_bits = 64;

std::uint64_t texture_memory_of(const format_facts& format) {
  return format.palette_size != 0 ? texture_memory / 2 : texture_memory;
}

// The rows go straight into the destination's store, opened only once the picture's header
// has been accepted and checked, so a picture refused early leaves no trace. As texels, they
// are encoded a piece at a time on the way, by the format's encoder; a 4-bit format's texels
// two a byte, the first in the high nibble, across the rows (the last byte's low nibble 0
// where their number is odd). The system's reason for a failure is kept at once, before
// anything else can overwrite it.
class store_sink final : public picture_sink {
 public:
  store_sink(const char* path, destination_store& store, bool texels, const format_facts& format, bool fit,
             const texture_checks& checks)
      : path_(path), texels_(texels), format_(format), fit_(fit), checks_(checks), store_(store) {}
  // A colour-indexed texture's first pass: the pixels counted, nothing written.
  void count_into(palette::colour_census* census) { census_ = census; }
  // Its second: each pixel mapped to the palette chosen, then its index encoded.
  void map_to(const palette::texel_palette* chosen, dither_mode dither) {
    palette_ = chosen;
    dither_ = dither;
  }
  bool begin(const picture_facts& facts) override {
    width_ = facts.width;
    const std::uint64_t pixels = std::uint64_t{facts.width} * facts.height;
    if (checks_.most_texels != 0 && pixels > checks_.most_texels) {
      return refuse(sink_refusal::too_many_texels);
    }
    if (checks_.power_of_two && !(is_power_of_two(facts.width) && is_power_of_two(facts.height))) {
      return refuse(sink_refusal::not_power_of_two);
    }
    if (fit_ && (pixels * format_.texel_bits + 7) / 8 > texture_memory_of(format_)) {
      return refuse(sink_refusal::beyond_texture_memory);
    }
    if (fit_ && std::uint64_t{facts.width} * format_.texel_bits % line_bits != 0) {
      return refuse(sink_refusal::not_whole_lines);
    }
    if (census_ != nullptr) return true;
    if (palette_ != nullptr && (!mapper_.begin(facts.width, *palette_, dither_) || !indices_.obtain(facts.width))) {
      return refuse(sink_refusal::out_of_memory);
    }
    piece_pixels_ = pixels < largest_piece ? static_cast<std::size_t>(pixels) : largest_piece;
    const std::size_t texel_bytes = texels_ ? (format_.texel_bits < 8 ? 1 : format_.texel_bits / 8) : 3;
    if (!piece_.obtain(texel_bytes * piece_pixels_ + 1)) return refuse(sink_refusal::out_of_memory);
    opened_ = store_.open(path_) == store_result::done;
    return opened_ || refuse(sink_refusal::cannot_write);
  }
  bool rows(const unsigned char* ready, std::uint32_t count) override {
    if (census_ != nullptr) {
      census_->add_rows(ready, width_, count);
      return true;
    }
    if (palette_ == nullptr) return write_pixels(ready, std::size_t{width_} * count, 4);
    for (std::uint32_t row = 0; row < count; ++row, ready += 4 * std::size_t{width_}) {
      mapper_.rows(ready, 1, indices_.data());
      if (!write_pixels(indices_.data(), width_, 1)) return false;
    }
    return true;
  }
  // The last byte written; with `store`, the texture made the destination's too.
  bool finish(bool store) {
    if (pending_) {
      const unsigned char last = static_cast<unsigned char>(nibble_ << 4);
      if (!store_.write(&last, 1)) return refuse(sink_refusal::cannot_write);
    }
    return !store || store_.commit() == store_result::done || refuse(sink_refusal::cannot_write);
  }
  void abandon() {
    if (opened_) store_.abandon();
  }
  sink_refusal refusal() const { return refusal_; }
  const std::string& reason() const { return reason_; }

 private:
  // `pixels` of `stride` bytes each, a piece at a time.
  bool write_pixels(const unsigned char* ready, std::size_t pixels, std::size_t stride) {
    while (pixels > 0) {
      const std::size_t part = pixels < piece_pixels_ ? pixels : piece_pixels_;
      if (!write_piece(ready, part)) return refuse(sink_refusal::cannot_write);
      ready += stride * part;
      pixels -= part;
    }
    return true;
  }
  bool write_piece(const unsigned char* ready, std::size_t part) {
    unsigned char* out = piece_.data();
    if (!texels_) {
      // TINCTOR's source: the colour alone, which says transparent by being dark.
      for (std::size_t i = 0; i < part; ++i) {
        out[3 * i] = ready[4 * i];
        out[3 * i + 1] = ready[4 * i + 1];
        out[3 * i + 2] = ready[4 * i + 2];
      }
      return store_.write(out, 3 * part);
    }
    if (format_.texel_bits >= 8) {
      format_.encode(ready, part, out);
      return store_.write(out, format_.texel_bits / 8 * part);
    }
    // One texel a byte first, behind the one left over from the piece before, then two a byte.
    std::size_t texels = part;
    if (pending_) {
      out[0] = nibble_;
      format_.encode(ready, part, out + 1);
      ++texels;
    } else {
      format_.encode(ready, part, out);
    }
    pending_ = texels % 2 != 0;
    if (pending_) nibble_ = out[texels - 1];
    for (std::size_t j = 0; j < texels / 2; ++j) {
      out[j] = static_cast<unsigned char>(out[2 * j] << 4 | out[2 * j + 1]);
    }
    return store_.write(out, texels / 2);
  }
  // Always false, for returning from a refusal.
  bool refuse(sink_refusal why) {
    refusal_ = why;
    if (why == sink_refusal::cannot_write) reason_ = failure_reason(store_.error());
    return false;
  }
  // Texels encoded per piece: enough that the calls do not show, little enough to stay in
  // the cache beside the rows.
  static constexpr std::size_t largest_piece = std::size_t{32} << 10;
  const char* path_;
  bool texels_;
  const format_facts& format_;
  bool fit_;
  texture_checks checks_;
  destination_store& store_;
  byte_buffer piece_;
  std::size_t piece_pixels_ = 0;
  std::uint32_t width_ = 0;
  palette::colour_census* census_ = nullptr;
  const palette::texel_palette* palette_ = nullptr;
  dither_mode dither_ = dither_mode::none;
  palette::palette_mapper mapper_;
  byte_buffer indices_;  // one row's
  bool pending_ = false;  // a 4-bit texel waits for the next to share its byte
  unsigned char nibble_ = 0;
  bool opened_ = false;
  sink_refusal refusal_ = sink_refusal::none;
  std::string reason_;
};

std::string size_of(const picture_facts& facts) {
  return std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels";
}

// A texture's bytes, and a row's, which in a 4-bit format may end in the middle of a byte.
std::string texture_bytes(const picture_facts& facts, const format_facts& format) {
  return std::to_string((std::uint64_t{facts.width} * facts.height * format.texel_bits + 7) / 8);
}

std::string row_bytes(const picture_facts& facts, const format_facts& format) {
  const std::uint64_t bits = std::uint64_t{facts.width} * format.texel_bits;
  return std::to_string(bits / 8) + (bits % 8 != 0 ? ".5" : "");
}

// Whole MiB, rounded up, so that what is over the budget never reads as equal to it.
std::string in_mib(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

// One picture to its output, or with `census` counted only, or with `chosen` mapped to that
// palette and left in `store` uncommitted. The exit status, its message printed.
int import_one(const import_options& options, const std::pair<const char*, const char*>& pair,
               palette::colour_census* census, const palette::texel_palette* chosen, destination_store& store);

// Every store given up, each destination as it was.
void abandon_all(destination_store* stores, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) stores[i].abandon();
}

}  // namespace

int import_picture(int argument_count, char** arguments) {
  // Closed standard descriptors are opened first, so that no file opened here takes the
  // number of standard error and receives its messages.
  begin_run();
  import_options options;
  std::string slip;
  switch (parse_command_line(argument_count, arguments, options, slip)) {
    case command::import:
      break;
    case command::help:
      std::fputs(help_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? import_done : import_failed;
    case command::version:
      std::fputs("tinctor-import " TINCTOR_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? import_done : import_failed;
    case command::usage:
      {
        // Through the console's own writing on Windows, so that a name beyond ASCII reads right.
        const std::string text = (slip.empty() ? std::string() : "tinctor-import: " + slip + "\n") + usage_line;
        write_standard_error(text.data(), text.size());
      }
      return import_usage;
  }
  if (!(options.texels && facts_of(options.format).palette_size != 0)) {
    destination_store store;
    return import_one(options, options.pictures[0], nullptr, nullptr, store);
  }
  // A colour-indexed texture: every picture's pixels counted, each picture's checks passed,
  // before the palette is chosen and anything is written; then each texture, then the palette.
  const format_facts& format = facts_of(options.format);
  // Half a megabyte, too much for a small stack; a failed allocation is a message, not a throw.
  std::unique_ptr<palette::colour_census> census(new (std::nothrow) palette::colour_census);
  if (census == nullptr) {
    return fail(std::string("not enough memory to count the colours of ") + options.pictures[0].first);
  }
  const std::size_t textures = options.pictures.size();
  // The textures and the palette, each in its store's temporary file, not in memory.
  std::unique_ptr<destination_store[]> stores(new (std::nothrow) destination_store[textures + 1]);
  if (stores == nullptr) return fail(std::string("not enough memory to write ") + options.pictures[0].second);
  for (const auto& pair : options.pictures) {
    const int status = import_one(options, pair, census.get(), nullptr, stores[0]);
    if (status != import_done) return status;
  }
  palette::texel_palette chosen;
  if (!palette::choose_palette(*census, format.palette_size, chosen)) {
    return fail(std::string("not enough memory to choose the palette of ") + options.pictures[0].first);
  }
  census.reset();
  for (std::size_t i = 0; i < textures; ++i) {
    const int status = import_one(options, options.pictures[i], nullptr, &chosen, stores[i]);
    if (status != import_done) {
      abandon_all(stores.get(), textures + 1);
      return status;
    }
  }
  const std::string palette_path =
      options.palette != nullptr ? std::string(options.palette) : std::string(options.pictures[0].second) + ".pal";
  unsigned char entries[2 * 256];
  for (unsigned i = 0; i < format.palette_size; ++i) {
    entries[2 * i] = static_cast<unsigned char>(chosen.entries[i] >> 8);
    entries[2 * i + 1] = static_cast<unsigned char>(chosen.entries[i] & 0xFF);
  }
  destination_store& palette_store = stores[textures];
  if (palette_store.open(palette_path.c_str()) != store_result::done ||
      !palette_store.write(entries, 2 * std::size_t{format.palette_size})) {
    const std::string reason = failure_reason(palette_store.error());
    abandon_all(stores.get(), textures + 1);
    return fail("cannot write " + palette_path + reason);
  }
  // Every byte is written: now each destination takes its content in turn. Only a commit
  // failing here, after others were made, leaves those earlier ones new; nothing can undo a
  // rename that was done.
  for (std::size_t i = 0; i <= textures; ++i) {
    if (stores[i].commit() != store_result::done) {
      const std::string reason = failure_reason(stores[i].error());
      abandon_all(stores.get(), textures + 1);
      return fail(std::string("cannot write ") + (i < textures ? options.pictures[i].second : palette_path.c_str()) +
                  reason);
    }
  }
  return import_done;
}

namespace {

int import_one(const import_options& options, const std::pair<const char*, const char*>& pair,
               palette::colour_census* census, const palette::texel_palette* chosen, destination_store& store) {
  const char* picture_path = pair.first;
  const char* out_path = pair.second;

  source_file picture;
  std::int64_t length = 0;
  switch (picture.open(picture_path, length)) {
    case source_result::done:
      break;
    case source_result::not_found:
      return fail(std::string("cannot open ") + picture_path + failure_reason(picture.error()));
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
  if (size > 0 && !picture.read(bytes.data(), size)) {
    return fail(std::string("cannot read ") + picture_path + failure_reason(picture.error()));
  }
  picture.close();

  decode_settings settings = options.decode;
  settings.texels = options.texels;
  settings.format = options.format;
  // TINCTOR's source becomes its 16-bit texels.
  const format_facts& format = facts_of(options.texels ? options.format : texture_format::rgba16);
  store_sink sink(out_path, store, options.texels, format, options.fit, options.checks);
  sink.count_into(census);
  sink.map_to(chosen, options.decode.tone.dither);
  decode_report report;
  const decode_result result = decode_picture(bytes.data(), size, settings, sink, report);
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
  if (result == decode_result::done && census == nullptr) sink.finish(chosen == nullptr);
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
    case sink_refusal::beyond_texture_memory:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) + ", " +
                  texture_bytes(report.facts, format) + " bytes as " + format.name + ", more than the " +
                  std::to_string(texture_memory_of(format)) + " bytes of texture memory" +
                  (format.palette_size != 0 ? " beside its palette" : "") + " (--fit)");
    case sink_refusal::not_whole_lines:
      return fail(std::string(picture_path) + " has " + size_of(report.facts) + ", rows of " +
                  row_bytes(report.facts, format) + " bytes as " + format.name +
                  ", not a whole number of 8-byte lines (--fit)");
    case sink_refusal::cannot_write:
      return fail(std::string("cannot write ") + out_path + sink.reason());
  }
  // Said once, as the texture is written.
  if (census != nullptr) return import_done;
  if (options.verbose && report.keyed > 0) {
    const std::string line = std::string("tinctor-import: ") + picture_path + ": " + std::to_string(report.keyed) +
                             (report.keyed == 1 ? " dark opaque pixel made" : " dark opaque pixels made") +
                             " transparent (--dark=key)\n";
    write_standard_error(line.data(), line.size());
  }
  if (options.verbose && report.raised > 0) {
    const std::string line = std::string("tinctor-import: ") + picture_path + ": " + std::to_string(report.raised) +
                             (report.raised == 1 ? " dark opaque pixel raised to 8,8,8 so that it stays opaque\n"
                                                 : " dark opaque pixels raised to 8,8,8 so that they stay opaque\n");
    write_standard_error(line.data(), line.size());
  }
  return import_done;
}

}  // namespace

}  // namespace tinctor
