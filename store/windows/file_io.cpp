// Plain writes and reads of an open file on Windows; a transfer that moves only part of its
// bytes is continued.
#include <windows.h>

#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

// `done` counts the bytes the system has taken, on failure too, so a caller can tell how far a
// broken write got.
step_result write_file(native_file file, const unsigned char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    // A DWORD cannot hold every size_t, so one call moves at most 1 GiB: 2.5 GiB goes as 1, 1 and
    // 0.5.
    const DWORD part = static_cast<DWORD>(left < (DWORD{1} << 30) ? left : (DWORD{1} << 30));
    DWORD written = 0;
    if (!sys::write_file(handle_of(file), data + done, part, &written)) {
      return is_no_room(GetLastError()) ? step_result::no_room : step_result::failed;
    }
    // Success without progress could repeat for ever, so it counts as failure.
    if (written == 0) return step_result::failed;
    done += written;
  }
  return step_result::done;
}

bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size < (DWORD{1} << 30) ? size : (DWORD{1} << 30));
    OVERLAPPED at{};
    // The position is split in two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    // A file that ends before `size` bytes is a failure, with `data` partly filled.
    if (!sys::read_file(handle_of(file), data, part, &got, &at) || got == 0) return false;
    data += got;
    size -= got;
    offset += got;
  }
  return true;
}

void close_file(native_file file) {
  if (file != no_file) sys::close_handle(handle_of(file));
}


}  // namespace tinctor
