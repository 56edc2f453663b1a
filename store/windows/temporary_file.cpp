// The temporary that replaces the destination on Windows: shared with nobody while written,
// marked for deletion until the commit, then put in place by ReplaceFile or MoveFileEx.
#include <windows.h>

#include <process.h>

#include <cstring>

#include "store/windows/signal_cleanup.hpp"
#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

step_result temporary_file::create(const destination_place& place) {
  discard();
  const auto process = static_cast<unsigned long>(_getpid());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    owned_bytes path;
    if (!temporary_name(place.name, process, attempt, longest_name, name_) ||
        !path_in_folder(place, name_, path)) {
      return step_result::no_memory;
    }
    if (path.size() >= sizeof temporary_path) return step_result::failed;
    // Shared for deletion only: nobody else can open it while it is being written.
    const HANDLE h = CreateFileA(path.text(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND || error == ERROR_WRITE_PROTECT) {
        return step_result::refused;
      }
      return step_result::failed;
    }
    std::memcpy(temporary_path, path.data(), path.size() + 1);
    file_ = file_of(h);
    platform_.named = true;
    // Marked for deletion until commit, so that whatever ends the run takes it along; where
    // the mark cannot be had, the Ctrl-C handlers remove it.
    platform_.marked = mark_for_deletion(h, true);
    if (!platform_.marked) {
      handle_ending_signals();
      temporary_exists = 1;
    }
    return step_result::done;
  }
  return step_result::failed;
}

step_result temporary_file::replace(const destination_place& place) {
  if (!platform_.named || file_ == no_file) return step_result::failed;
  if (platform_.marked) {
    if (!mark_for_deletion(handle_of(file_), false)) return step_result::failed;
    platform_.marked = false;
    handle_ending_signals();
    temporary_exists = 1;
  }
  const HANDLE h = handle_of(file_);
  file_ = no_file;
  if (!close_checked(h)) return step_result::failed;
  owned_bytes destination;
  if (!path_in_folder(place, place.name, destination)) return step_result::no_memory;
  // Another run replacing the same file may hold it for a moment.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // ReplaceFile keeps the old file's attributes and access-control list; a new destination
    // is a plain move, and so is a replacement where the system has no ReplaceFile that works
    // (wine).
    bool moved = place.kind == destination_kind::replaceable &&
                 ReplaceFileA(destination.text(), temporary_path, nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!moved && GetLastError() != ERROR_SHARING_VIOLATION) {
      moved = MoveFileExA(temporary_path, destination.text(), MOVEFILE_REPLACE_EXISTING) != 0;
    }
    if (moved) {
      platform_.named = false;
      temporary_exists = 0;
      return step_result::done;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return step_result::failed;
    Sleep(1);
  }
  // Still refused: a file that may be written but not replaced. Its content is read back from
  // the temporary, opened again for that.
  const HANDLE again = CreateFileA(temporary_path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (again == INVALID_HANDLE_VALUE) return step_result::failed;
  file_ = file_of(again);
  return step_result::refused;
}

void temporary_file::discard() {
  if (file_ != no_file) {
    CloseHandle(handle_of(file_));
    file_ = no_file;
  }
  // A temporary still marked went with its handle.
  if (platform_.named && !platform_.marked) DeleteFileA(temporary_path);
  platform_.named = false;
  platform_.marked = false;
  temporary_exists = 0;
}

}  // namespace tinctor
