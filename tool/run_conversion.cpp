#include "tool/run_conversion.hpp"

#include <cstdint>
#include <cstdio>


#include "texel/packing.hpp"
#include "store/byte_buffer.hpp"
#include "store/file_system.hpp"
#include "store/source_file.hpp"
#include "store/store_destination.hpp"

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

// Every message reaches standard output as it is printed, so that a run that is killed has
// still shown what it said. A standard output that is gone changes nothing else.
void say(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
}

int fail(const char* message) {
  say(message);
  return status_failed;
}

int fail(const char* format, const char* path) {
  std::printf(format, path);
  std::fflush(stdout);
  return status_failed;
}

}  // namespace

int run_conversion(int argument_count, char** arguments) {
  // Before the first message: standard output may be a pipe whose reader has gone, or closed,
  // and no file the run opens may take its number.
  begin_run();
  std::printf("\n TINCTOR %s\n", TINCTOR_VERSION);
  std::fflush(stdout);
  if (argument_count != 3) {
    const char* invocation = argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "";
    say(" Converts from 24 RGB to n64-like 16bit\n");
    fail("\n Usage %s source24.raw destination16.raw\n", invocation);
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
      return fail("\n Error ! File %s not found !\n", source_path);
    case source_result::is_folder:
      return fail("\n Read Error on file %s !\n", source_path);
    case source_result::not_positioned:
      return fail("\n Read Error ! File not positioned\n");
    case source_result::no_length:
      return fail("\n Read Error ! I can't fetch the file lenght\n");
  }
  if (length > largest_source) return fail("\n Read Error ! I can't fetch the file lenght\n");

  // Shorter than one pixel, there is nothing to convert.
  const std::size_t pixel_count = static_cast<std::size_t>(length / 3);
  byte_buffer pixels;
  if (pixel_count == 0 || !pixels.obtain(3 * piece_pixels)) return fail("\n Out of memory Error\n");
  byte_buffer texels;
  if (!texels.obtain(2 * piece_pixels)) return fail("\n Out of memory Error\n");

  // Exactly the length found is read, trailing bytes included: a source that shrinks is a
  // read error, one that grows adds nothing. A source that cannot be read whole is reported
  // as such even where the destination could not be stored either.
  destination_store store;
  store_result stored = store.open(destination_path);
  for (std::size_t left = static_cast<std::size_t>(length); left > 0;) {
    const std::size_t part = left < 3 * piece_pixels ? left : 3 * piece_pixels;
    if (!source.read(pixels.data(), part)) {
      return fail("\n Read Error on file %s !\n", source_path);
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
  store.lend(pixels.data(), 3 * piece_pixels);
  if (stored == store_result::done) stored = store.commit();

  switch (stored) {
    case store_result::cannot_open:
      return fail("\n Error ! File %s gives me some problem !\n", destination_path);
    case store_result::write_failed:
      return fail("\n Write Error on file %s\n", destination_path);
    case store_result::out_of_memory:
      return fail("\n Out of memory Error\n");
    case store_result::done:
      break;
  }
  say("\n Well converted!\n");
  return status_converted;
}

}  // namespace tinctor
