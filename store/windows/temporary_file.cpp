// The temporary that replaces the destination on Windows: shared with nobody while written,
// marked for deletion until the commit, then put in place by ReplaceFile or MoveFileEx.
#include <windows.h>

#include <cstring>
#include <cwchar>

#include "store/windows/signal_cleanup.hpp"
#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

namespace {

// The Ctrl-C handlers remove one temporary by name: the latest that needs them.
void show_to_handler(const wchar_t* path) {
  temporary_exists = 0;  // while the path changes, the handlers leave it alone
  std::wcscpy(temporary_path, path);
  handle_ending_signals();
  temporary_exists = 1;
}

void hide_from_handler(const wchar_t* path) {
  if (std::wcscmp(temporary_path, path) == 0) temporary_exists = 0;
}

}  // namespace

step_result temporary_file::create(const destination_place& place) {
  discard();
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    const step_result named = fresh_name(place.name, longest_name, name_);
    if (named != step_result::done) return named;
    wide_path path;
    const step_result made = path_in_folder(place, name_, path);
    if (made != step_result::done) return made;
    const std::size_t units = std::wcslen(path.text());
    if (units >= sizeof platform_.path / sizeof platform_.path[0] ||
        units >= sizeof temporary_path / sizeof temporary_path[0]) {
      return step_result::failed;
    }
    // Shared for deletion only: nobody else can open it while it is being written.
    const HANDLE h = sys::create_file(path.text(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A name taken already (by a run killed earlier): the next one. A folder that will not
      // take a new file refuses it, as it refuses a plain create.
      if (error == ERROR_FILE_EXISTS) continue;
      return failure_of_name(error);
    }
    std::memcpy(platform_.path, path.text(), (units + 1) * sizeof platform_.path[0]);
    file_ = file_of(h);
    platform_.named = true;
    // Marked for deletion until commit, so that whatever ends the run takes it along; where
    // the mark cannot be had, the Ctrl-C handlers remove it.
    platform_.marked = mark_for_deletion(h, true);
    if (!platform_.marked) show_to_handler(platform_.path);
    return step_result::done;
  }
  return step_result::failed;
}

step_result temporary_file::replace(const destination_place& place) {
  if (!platform_.named || file_ == no_file) return step_result::failed;
  // Made before anything happens to the temporary, so that a failure here leaves it as it was.
  wide_path destination;
  const step_result made = path_in_folder(place, place.name, destination);
  if (made != step_result::done) return made;
  if (platform_.marked) {
    if (!mark_for_deletion(handle_of(file_), false)) return step_result::failed;
    platform_.marked = false;
    show_to_handler(platform_.path);
  }
  const HANDLE h = handle_of(file_);
  file_ = no_file;
  // A delayed write error (a full disk, a network file) may be told only here.
  if (!sys::close_handle(h)) return step_result::failed;
  // Another run replacing the same file may hold it for a moment.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // ReplaceFile keeps the old file's attributes and access-control list; a new destination
    // is a plain move, and so is a replacement where the system has no ReplaceFile that works
    // (wine).
    bool moved = place.kind == destination_kind::replaceable &&
                 sys::replace_file(destination.text(), platform_.path);
    if (!moved && GetLastError() != ERROR_SHARING_VIOLATION) {
      moved = sys::move_file(platform_.path, destination.text(), MOVEFILE_REPLACE_EXISTING);
    }
    if (moved) {
      platform_.named = false;
      hide_from_handler(platform_.path);
      return step_result::done;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return step_result::failed;
    sys::pause(1);
  }
  // Still refused: a file that may be written but not replaced. Its content is read back from
  // the temporary, opened again for that.
  const HANDLE again = sys::create_file(platform_.path, GENERIC_READ, 0, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL);
  if (again == INVALID_HANDLE_VALUE) return step_result::failed;
  file_ = file_of(again);
  return step_result::refused;
}

bool temporary_file::discard() {
  if (file_ != no_file) {
    sys::close_handle(handle_of(file_));
    file_ = no_file;
  }
  // A temporary still marked went with its handle.
  const bool removed = !platform_.named || platform_.marked || sys::delete_file(platform_.path);
  if (platform_.named) hide_from_handler(platform_.path);
  platform_.named = false;
  platform_.marked = false;
  return removed;
}

}  // namespace tinctor
