// The source read from start to end, on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/platform_contract.hpp"
#include "store/source_file.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

namespace {

int descriptor_of(std::intptr_t file) { return static_cast<int>(file); }

}  // namespace


source_result source_file::failed(source_result result) {
  error_ = last_system_error();
  return result;
}

source_result source_file::open(const char* path, std::int64_t& length) {
  close();
  error_ = system_error{};
  forget_system_error();
  file_ = sys::open_at(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file_ < 0) return failed(source_result::not_found);
  const int flags = sys::fcntl(descriptor_of(file_), F_GETFL);
  // Opened, so whatever fails from here is a read error, not a missing file.
  if (flags < 0 || sys::fcntl(descriptor_of(file_), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return failed(source_result::read_failed);
  }
  struct stat status {};
  if (sys::fstat(descriptor_of(file_), &status) != 0) return failed(source_result::read_failed);
  if (S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return failed(source_result::is_folder);
  }
  const off_t end = sys::lseek(descriptor_of(file_), 0, SEEK_END);
  if (end < 0) return failed(source_result::not_positioned);
  length = static_cast<std::int64_t>(end);
  if (sys::lseek(descriptor_of(file_), 0, SEEK_SET) != 0) return failed(source_result::not_positioned);
  return source_result::done;
}

bool source_file::read(unsigned char* data, std::size_t size) {
  forget_system_error();
  while (size > 0) {
    const ssize_t got = sys::read(descriptor_of(file_), data, size);
    if (got <= 0) {
      error_ = last_system_error();
      return false;
    }
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void source_file::close() {
  // Only read from: nothing of the file depends on how its close went.
  if (descriptor_of(file_) >= 0) sys::close(descriptor_of(file_));
  file_ = -1;
}

}  // namespace tinctor
