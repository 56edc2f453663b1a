// Scratch files on Windows: deleted with their last handle.
#include <windows.h>

#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

namespace {

// A file in `folder` (with its separator, or empty) that only this process holds and that goes
// with its last handle, whatever ends the process.
native_file scratch_in(const char* folder) {
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(folder[0] == '\0' ? "." : folder, "tin", 0, name) == 0) return no_file;
  const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) DeleteFileA(name);
  return file_of(h);
}

}  // namespace

native_file open_scratch(const destination_place& place, scratch_place where) {
  if (where == scratch_place::destination_folder) return scratch_in(place.platform.folder_path.empty() ? "" : place.platform.folder_path.text());
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return no_file;
  return scratch_in(folder);
}

}  // namespace tinctor
