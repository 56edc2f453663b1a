#include "tool/run_conversion.hpp"

#include <cstdint>
#include <cstdio>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "texel/packing.hpp"
#include "tool/byte_buffer.hpp"
#include "tool/store_destination.hpp"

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
    // One read of the whole file goes straight into the buffer, with no stream buffer
    // between.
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

int fail(const char* message) {
  std::printf("%s", message);
  return status_failed;
}

int fail(const char* format, const char* path) {
  std::printf(format, path);
  return status_failed;
}

}  // namespace

int run_conversion(int argument_count, char** arguments) {
  std::printf("\n TINCTOR %s\n", TINCTOR_VERSION);
  if (argument_count != 3) {
    const char* invocation = argument_count > 0 && arguments[0] != nullptr ? arguments[0] : "";
    std::printf(" Converts from 24 RGB to n64-like 16bit\n");
    std::printf("\n Usage %s source24.raw destination16.raw\n", invocation);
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

  const std::size_t source_size = static_cast<std::size_t>(length);
  const std::int32_t pixel_count = static_cast<std::int32_t>(length / 3);
  const std::size_t texel_size = 2 * static_cast<std::size_t>(pixel_count);
  byte_buffer pixels;
  if (!pixels.obtain(source_size)) return fail("\n Out of memory Error\n");
  byte_buffer texels;
  if (!texels.obtain(texel_size)) return fail("\n Out of memory Error\n");

  if (std::fread(pixels.data(), source_size, 1, source.get()) != 1) {
    return fail("\n Read Error on file %s !\n", source_path);
  }
  texel::convert_pixels(pixels.data(), texels.data(), pixel_count);
  // Both go before the destination is touched, which may be the very same file.
  pixels.release();
  source.close();

  switch (store_destination(destination_path, texels.data(), texel_size)) {
    case store_result::cannot_open:
      return fail("\n Error ! File %s gives me some problem !\n", destination_path);
    case store_result::write_failed:
      return fail("\n Write Error on file %s\n", destination_path);
    case store_result::stored:
      break;
  }
  std::printf("\n Well converted!\n");
  return status_converted;
}

}  // namespace tinctor
