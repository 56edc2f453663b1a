// Plain writes and reads of an open file: the temporary, a scratch file, the destination.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "store/platform_contract.hpp"
#include "store/store.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

// `done` counts the bytes taken so far and stays valid on failure, so a caller can tell how much
// went out. For 10 bytes of which the first write takes 4, the next starts at data + 4 with 6
// left.
step_result write_file(native_file file, const unsigned char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t written = sys::write(static_cast<int>(file), data + done, size - done);
    if (written < 0) return posix::failure_of_write(errno);
    // A write of nothing sets no errno to classify, and trying again could loop without end.
    if (written == 0) return step_result::failed;
    done += static_cast<std::size_t>(written);
  }
  return step_result::done;
}

// Reaching the end of the file before `size` bytes counts as failure, as a read error does; `data`
// may then be partly filled.
bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = sys::pread(static_cast<int>(file), data, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

void close_file(native_file file) {
  if (file != no_file) sys::close(static_cast<int>(file));
}

bool write_standard_output(const void* data, std::size_t size) { return sys::output(data, size) == 0; }

bool write_standard_error(const void* data, std::size_t size) {
  return std::fwrite(data, 1, size, stderr) == size && std::fflush(stderr) == 0;
}

}  // namespace tinctor
