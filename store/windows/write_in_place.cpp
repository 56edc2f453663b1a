// The in-place write on Windows: opened without truncating, locked, room reserved, written, cut
// to length, closed.
#include <windows.h>

#include "store/pending_content.hpp"
#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

step_result write_in_place(destination_place& place, const pending_content& content,
                               unsigned char* buffer, std::size_t buffer_size) {
  wide_path destination;
  const step_result made = path_in_folder(place, place.name, destination);
  if (made != step_result::done) return made;
  const HANDLE h = sys::create_file(destination.text(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    place.kind == destination_kind::missing ? OPEN_ALWAYS : OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return failure_of_name(GetLastError());
  const std::uint64_t size = content.size();
  const DWORD type = sys::file_type(h);
  const bool disk = type == FILE_TYPE_DISK;
  // A type the system failed to tell is a failure, never a reason to skip the lock and the cut.
  bool ok = type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  OVERLAPPED whole{};
  bool locked = false;
  if (ok && disk) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    ok = sys::lock_file(h, &whole);
    locked = ok;
    // A full disk is found before the old content is touched. Only ever to grow it: a smaller
    // allocation would cut the old content.
    LARGE_INTEGER now{};
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (ok && sys::file_size(h, &now) && now.QuadPart < room.AllocationSize.QuadPart &&
        !sys::set_file_information(h, FileAllocationInfo, &room, sizeof room) &&
        is_no_room(GetLastError())) {
      ok = false;
    }
  }
  if (ok) ok = copy_content(content, file_of(h), buffer, buffer_size) == step_result::done;
  if (ok && disk) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = sys::set_file_pointer(h, end, nullptr, FILE_BEGIN) && sys::set_end_of_file(h);
  }
  // The close below lets the lock go in any case.
  if (locked) sys::unlock_file(h, &whole);
  const bool closed = sys::close_handle(h);
  return ok && closed ? step_result::done : step_result::failed;
}

}  // namespace tinctor
