#include "store/source_file.hpp"

#if defined(_WIN32)
#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/system_calls.hpp"
#endif

namespace tinctor {

#if defined(_WIN32)

source_result source_file::open(const char* path, std::int64_t& length) {
  close();
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) return source_result::not_found;
  stream_ = stream;
  // Each piece is read straight into its buffer, with no stream buffer between.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // Positions are 64-bit, so that a huge file is seen as huge, never cut down to a small length.
  if (_fseeki64(stream, 0, SEEK_END) != 0) return source_result::not_positioned;
  length = _ftelli64(stream);
  if (length < 0) return source_result::no_length;
  if (_fseeki64(stream, 0, SEEK_SET) != 0) return source_result::not_positioned;
  return source_result::done;
}

bool source_file::read(unsigned char* data, std::size_t size) {
  return size == 0 || std::fread(data, size, 1, static_cast<std::FILE*>(stream_)) == 1;
}

void source_file::close() {
  if (stream_ != nullptr) std::fclose(static_cast<std::FILE*>(stream_));
  stream_ = nullptr;
}

#else

source_result source_file::open(const char* path, std::int64_t& length) {
  close();
  descriptor_ = sys::open_at(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor_ < 0) return source_result::not_found;
  const int flags = sys::fcntl(descriptor_, F_GETFL);
  if (flags < 0 || sys::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return source_result::not_found;
  }
  struct stat status {};
  if (sys::fstat(descriptor_, &status) != 0) return source_result::not_found;
  if (S_ISDIR(status.st_mode)) return source_result::is_folder;
  const off_t end = sys::lseek(descriptor_, 0, SEEK_END);
  if (end < 0) return source_result::not_positioned;
  length = static_cast<std::int64_t>(end);
  if (sys::lseek(descriptor_, 0, SEEK_SET) != 0) return source_result::not_positioned;
  return source_result::done;
}

bool source_file::read(unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = sys::read(descriptor_, data, size);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void source_file::close() {
  // Only read from: nothing of the file depends on how its close went.
  if (descriptor_ >= 0) sys::close(descriptor_);
  descriptor_ = -1;
}

#endif

}  // namespace tinctor
