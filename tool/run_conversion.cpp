#include "tool/run_conversion.hpp"

#include <cstdint>

#include "texel/packing.hpp"
#include "store/store.hpp"
#include "tool/messages.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace tinctor {

namespace {

constexpr std::int64_t largest_source = INT32_MAX;

// Pixels per piece: the source is read, converted and written this many at a time, so that
// both pieces stay in the L2 cache and memory stays the same at any file size. Measured side by
// side on tmpfs against 64 Ki and 256 Ki: 64 Ki loses a fifth at 1 GiB, 256 Ki loses at 1 MiB.
// Set by the build (128 Ki pixels), which also makes a test-only tool of small pieces so that
// the tests cross many piece boundaries with small files.
#ifndef TINCTOR_PIECE_PIXELS
#error "TINCTOR_PIECE_PIXELS comes from the build"
#endif
constexpr std::size_t piece_pixels = TINCTOR_PIECE_PIXELS;

int fail(message m, const char* value = "") {
  print_message(m, value);
  return status_failed;
}

}  // namespace

int run_conversion(int argument_count, char** arguments) {
  // Before the first message: standard output may be a pipe whose reader has gone, or closed,
  // and no file the run opens may take its number.
  begin_run();
  print_message(message::banner, TINCTOR_VERSION);
  if (argument_count != 3) {
    const char* invocation = argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "";
    print_message(message::purpose);
    print_message(message::usage, invocation);
    return status_usage;
  }
  const char* source_path = arguments[1];
  const char* destination_path = arguments[2];

  source_file source;
  std::int64_t length = 0;
  switch (source.open(source_path, length)) {
    case source_result::done:
      break;
    case source_result::not_found:
      return fail(message::source_not_found, source_path);
    case source_result::is_folder:
    case source_result::read_failed:
      return fail(message::source_read, source_path);
    case source_result::not_positioned:
      return fail(message::source_not_positioned);
    case source_result::no_length:
      return fail(message::source_length);
  }
  if (length > largest_source) return fail(message::source_length);

  // Shorter than one pixel, there is nothing to convert.
  const std::size_t pixel_count = static_cast<std::size_t>(length / 3);
  // A source smaller than a piece gets buffers of its own size, trailing bytes included: large
  // ones cost a small run a third more than its start-up otherwise.
  const std::size_t buffer_pixels = pixel_count < piece_pixels ? pixel_count + 1 : piece_pixels;
  byte_buffer pixels;
  if (pixel_count == 0 || !pixels.obtain(3 * buffer_pixels)) return fail(message::out_of_memory);
  byte_buffer texels;
  if (!texels.obtain(2 * buffer_pixels)) return fail(message::out_of_memory);

  // Exactly the length found is read, trailing bytes included: a source that shrinks is a
  // read error, one that grows adds nothing. A source that cannot be read whole is reported
  // as such even where the destination could not be stored either.
  destination_store store;
  store_result stored = store.open(destination_path);
  for (std::size_t left = static_cast<std::size_t>(length); left > 0;) {
    const std::size_t part = left < 3 * buffer_pixels ? left : 3 * buffer_pixels;
    if (!source.read(pixels.data(), part)) {
      return fail(message::source_read, source_path);
    }
    left -= part;
    if (stored != store_result::done) continue;
    const std::size_t count = part / 3;
    texel::convert_pixels(pixels.data(), texels.data(), static_cast<std::int32_t>(count));
    if (!store.write(texels.data(), 2 * count)) stored = store.failure();
  }
  // Closed before the destination is committed, which may be the very same file.
  source.close();
  // The source's buffer is free now: an in-place write copies through it.
  store.lend(pixels.data(), 3 * buffer_pixels);
  if (stored == store_result::done) stored = store.commit();

  switch (stored) {
    case store_result::cannot_open:
      return fail(message::destination_refused, destination_path);
    case store_result::write_failed:
      return fail(message::destination_write, destination_path);
    case store_result::out_of_memory:
      return fail(message::out_of_memory);
    case store_result::done:
      break;
  }
  print_message(message::converted);
  return status_converted;
}

}  // namespace tinctor
