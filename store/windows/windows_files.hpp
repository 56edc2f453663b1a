// What the Windows files of the store share: handles as native files, paths in the
// destination's folder, the deletion mark, a checked close.
#ifndef TINCTOR_STORE_WINDOWS_WINDOWS_FILES_HPP
#define TINCTOR_STORE_WINDOWS_WINDOWS_FILES_HPP

#include <windows.h>

#include <cstring>

#include "store/platform_contract.hpp"
#include "store/system_calls.hpp"

namespace tinctor::windows {

inline HANDLE handle_of(native_file file) { return reinterpret_cast<HANDLE>(file); }
inline native_file file_of(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<native_file>(h);
}

// The longest name one folder entry may have.
constexpr std::size_t longest_name = 255;

// `place`'s folder followed by `name`, as one path.
inline bool path_in_folder(const destination_place& place, const owned_bytes& name, owned_bytes& path) {
  if (!path.reserve(place.platform.folder_path.size() + name.size())) return false;
  path.assign(place.platform.folder_path.data(), place.platform.folder_path.size());
  std::memcpy(path.data() + place.platform.folder_path.size(), name.data(), name.size() + 1);
  path.set_size(place.platform.folder_path.size() + name.size());
  return true;
}

// Marks an open file to be deleted when its last handle closes, or clears the mark.
inline bool mark_for_deletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A close whose failure counts, through the seam's fault plan as every POSIX close is.
inline bool close_checked(HANDLE h) {
  if (sys::injected(sys::call::close)) {
    CloseHandle(h);
    return false;
  }
  return CloseHandle(h) != 0;
}

inline bool is_no_room(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

}  // namespace tinctor::windows

#endif
