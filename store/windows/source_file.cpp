// The source read from start to end, on Windows, through the seam.
#include <windows.h>

#include <cstring>

#include "store/source_file.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

source_result source_file::failed(source_result result) {
  error_ = last_system_error();
  return result;
}

source_result source_file::open(const char* path, std::int64_t& length) {
  close();
  error_ = system_error{};
  forget_system_error();
  wide_path wide;
  if (wide.make(path, std::strlen(path)) != step_result::done) return failed(source_result::not_found);
  // Shared as the C runtime's fopen shares it: others may read and write it meanwhile. A
  // folder does not open as a file.
  const HANDLE h = sys::create_file(wide.text(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return failed(source_result::not_found);
  file_ = file_of(h);
  // Found as the C runtime finds it, by moving to the end and back: 64-bit positions, so that
  // a huge file is seen as huge; a pipe cannot be positioned, the null device has length 0.
  LARGE_INTEGER end{};
  if (!sys::set_file_pointer(h, LARGE_INTEGER{}, &end, FILE_END)) {
    return failed(source_result::not_positioned);
  }
  if (end.QuadPart < 0) return failed(source_result::no_length);
  length = end.QuadPart;
  if (!sys::set_file_pointer(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    return failed(source_result::not_positioned);
  }
  return source_result::done;
}

bool source_file::read(unsigned char* data, std::size_t size) {
  forget_system_error();
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size < (DWORD{1} << 30) ? size : (DWORD{1} << 30));
    DWORD got = 0;
    if (!sys::read_file(handle_of(file_), data, part, &got, nullptr) || got == 0) {
      error_ = last_system_error();
      return false;
    }
    data += got;
    size -= got;
  }
  return true;
}

void source_file::close() {
  // Only read from: nothing of the file depends on how its close went.
  if (file_ != no_file) sys::close_handle(handle_of(file_));
  file_ = no_file;
}

}  // namespace tinctor
