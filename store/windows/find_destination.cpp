// Finding the destination on Windows: its folder and name, and what kind of file it is.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

destination_place::~destination_place() {
  if (opened != no_file) sys::close_handle(handle_of(opened));
}

step_result find_destination(const char* path, destination_place& place) {
  if (path == nullptr || *path == '\0') return step_result::refused;
  const std::size_t length = std::strlen(path);
  std::size_t separator = length;
  for (std::size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/' || path[i - 1] == '\\' || path[i - 1] == ':') {
      separator = i - 1;
      break;
    }
  }
  const std::size_t name_start = separator == length ? 0 : separator + 1;
  if (!place.platform.folder_path.assign(path, name_start) ||
      !place.name.assign(path + name_start, length - name_start)) {
    return step_result::no_memory;
  }
  const char* name = place.name.text();
  if (place.name.empty() || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
    // A folder's name, refused by a decision: the reason a program gives is a folder's.
    errno = EISDIR;
    return step_result::refused;
  }

  wide_path wide;
  const step_result made = wide.make(path, length);
  if (made != step_result::done) return made;
  const HANDLE h = sys::create_file(wide.text(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return failure_of_name(error);
    place.kind = destination_kind::missing;
    return step_result::done;
  }
  // NUL, CON and pipes are not disk files; links and hard-linked files keep their identity.
  BY_HANDLE_FILE_INFORMATION file{};
  const DWORD type = sys::file_type(h);
  const bool disk = type == FILE_TYPE_DISK;
  const bool typed = type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  const bool known = disk && sys::file_information(h, &file);
  // Only looked at: nothing of the file depends on how this close went.
  sys::close_handle(h);
  if (!typed) return step_result::failed;
  if (!disk) {
    place.kind = destination_kind::in_place;
    return step_result::done;
  }
  if (!known) return step_result::failed;
  if ((file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    // A read-only file is refused as an open for writing would refuse it.
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    } else {
      SetLastError(ERROR_ACCESS_DENIED);
    }
    return step_result::refused;
  }
  place.platform.attributes = file.dwFileAttributes;
  const bool plain = (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && file.nNumberOfLinks == 1;
  place.kind = plain ? destination_kind::replaceable : destination_kind::in_place;
  return step_result::done;
}

}  // namespace tinctor
