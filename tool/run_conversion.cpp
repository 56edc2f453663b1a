#include "tool/run_conversion.hpp"

#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "texel/packing.hpp"
#include "store/byte_buffer.hpp"
#include "store/file_system.hpp"
#include "store/store_destination.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace tinctor {

namespace {

// Opens for binary reading. On POSIX systems the open itself must not wait: a named pipe
// would block it until some writer came along, and then fail to position anyway.
std::FILE* open_for_reading(const char* path) {
#if defined(_WIN32)
  return std::fopen(path, "rb");
#else
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  const int flags = fcntl(descriptor, F_GETFL);
  std::FILE* stream = nullptr;
  if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0) {
    stream = fdopen(descriptor, "rb");
  }
  if (stream == nullptr) close(descriptor);
  return stream;
#endif
}

// Closes the source on every way out.
class source_stream {
 public:
  explicit source_stream(const char* path) : stream_(open_for_reading(path)) {
    // Each piece is read straight into its buffer, with no stream buffer between.
    if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  source_stream(const source_stream&) = delete;
  source_stream& operator=(const source_stream&) = delete;
  ~source_stream() { close(); }

  std::FILE* get() const { return stream_; }
  void close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
  }

 private:
  std::FILE* stream_;
};

// Positions are 64-bit everywhere, so that a huge file is seen as huge and refused, never
// cut down to a small length.
bool seek(std::FILE* stream, int origin) {
#if defined(_WIN32)
  return _fseeki64(stream, 0, origin) == 0;
#else
  return fseeko(stream, 0, origin) == 0;
#endif
}

std::int64_t position(std::FILE* stream) {
#if defined(_WIN32)
  return _ftelli64(stream);
#else
  return static_cast<std::int64_t>(ftello(stream));
#endif
}

// A directory opens for reading on some systems and reports odd lengths; it never reads.
bool is_directory(std::FILE* stream) {
#if defined(_WIN32)
  (void)stream;
  return false;
#else
  struct stat status {};
  return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

constexpr std::int64_t largest_source = INT32_MAX;

// Pixels per piece: the source is read, converted and written this many at a time, so that
// both pieces stay in the L2 cache and memory stays the same at any file size. Measured side by
// side on tmpfs against 64 Ki and 256 Ki: 64 Ki loses a fifth at 1 GiB, 256 Ki loses at 1 MiB.
constexpr std::size_t piece_pixels = std::size_t{128} << 10;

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

// Reads `size` bytes whole into `data`.
bool read_whole(std::FILE* stream, unsigned char* data, std::size_t size) {
  return std::fread(data, size, 1, stream) == 1;
}

}  // namespace

int run_conversion(int argument_count, char** arguments) {
  // Before the first message: standard output may be a pipe whose reader has gone.
  report_write_signals_as_errors();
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

  source_stream source(source_path);
  if (source.get() == nullptr) return fail("\n Error ! File %s not found !\n", source_path);
  if (is_directory(source.get())) return fail("\n Read Error on file %s !\n", source_path);
  if (!seek(source.get(), SEEK_END)) return fail("\n Read Error ! File not positioned\n");
  const std::int64_t length = position(source.get());
  if (length < 0 || length > largest_source) {
    return fail("\n Read Error ! I can't fetch the file lenght\n");
  }
  if (!seek(source.get(), SEEK_SET)) return fail("\n Read Error ! File not positioned\n");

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
    if (!read_whole(source.get(), pixels.data(), part)) {
      return fail("\n Read Error on file %s !\n", source_path);
    }
    left -= part;
    if (stored != store_result::done) continue;
    const std::size_t count = part / 3;
    texel::convert_pixels(pixels.data(), texels.data(), static_cast<std::int32_t>(count));
    if (!store.write(texels.data(), 2 * count)) stored = store_result::write_failed;
  }
  // Closed before the destination is committed, which may be the very same file.
  source.close();
  if (stored == store_result::done) stored = store.commit();

  switch (stored) {
    case store_result::cannot_open:
      return fail("\n Error ! File %s gives me some problem !\n", destination_path);
    case store_result::write_failed:
      return fail("\n Write Error on file %s\n", destination_path);
    case store_result::done:
      break;
  }
  say("\n Well converted!\n");
  return status_converted;
}

}  // namespace tinctor
