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
  owned_bytes destination;
  if (!path_in_folder(place, place.name, destination)) return step_result::no_memory;
  const HANDLE h = CreateFileA(destination.text(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, place.kind == destination_kind::missing ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return step_result::refused;
  const std::uint64_t size = content.size();
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  bool ok = true;
  OVERLAPPED whole{};
  if (disk) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    ok = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    // A full disk is found before the old content is touched. Only ever to grow it: a smaller
    // allocation would cut the old content.
    LARGE_INTEGER now{};
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (ok && GetFileSizeEx(h, &now) && now.QuadPart < room.AllocationSize.QuadPart &&
        !SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room) &&
        is_no_room(GetLastError())) {
      ok = false;
    }
  }
  if (ok) ok = copy_content(content, file_of(h), buffer, buffer_size) == step_result::done;
  if (ok && disk) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  }
  if (disk) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  const bool closed = close_checked(h);
  return ok && closed ? step_result::done : step_result::failed;
}

}  // namespace tinctor
