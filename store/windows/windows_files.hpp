// What the Windows files of the store share: handles as native files, paths in the
// destination's folder, the deletion mark, what an error means.
#ifndef TINCTOR_STORE_WINDOWS_WINDOWS_FILES_HPP
#define TINCTOR_STORE_WINDOWS_WINDOWS_FILES_HPP

#include <windows.h>

#include "store/platform_contract.hpp"
#include "store/system_calls.hpp"
#include "store/windows/system_calls.hpp"
#include "store/windows/wide_path.hpp"

namespace tinctor::windows {

inline HANDLE handle_of(native_file file) { return reinterpret_cast<HANDLE>(file); }
inline native_file file_of(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<native_file>(h);
}

// The longest name one folder entry may have.
constexpr std::size_t longest_name = 255;

// `place`'s folder followed by `name`, as one path for the system.
inline step_result path_in_folder(const destination_place& place, const owned_bytes& name,
                                  wide_path& path) {
  const owned_bytes& folder = place.platform.folder_path;
  return path.make(folder.text(), folder.size(), name.text(), name.size());
}

// Marks an open file to be deleted when its last handle closes, or clears the mark.
inline bool mark_for_deletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return sys::set_file_information(h, FileDispositionInfo, &disposition, sizeof disposition);
}

// The system will not let this user do it here: no right, a read-only medium, another program
// holding the file.
inline bool is_refusal(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ||
         error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The name cannot be a file to write: missing on the way, malformed, too long, no such drive.
inline bool is_bad_name(DWORD error) {
  return error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_BAD_PATHNAME || error == ERROR_DIRECTORY ||
         error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_DRIVE ||
         error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || is_refusal(error);
}

inline step_result failure_of_name(DWORD error) {
  return is_bad_name(error) ? step_result::refused : step_result::failed;
}

inline bool is_no_room(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

}  // namespace tinctor::windows

#endif
