// Scratch files on Windows: deleted with their last handle.
#include <windows.h>

#include "store/platform_contract.hpp"
#include "store/windows/windows_files.hpp"

namespace tinctor {

using namespace windows;

namespace {

// A file in `folder` (with its separator, or empty for the working folder) that only this
// process holds and that goes with its last handle, whatever ends the process.
native_file scratch_in(const wchar_t* folder) {
  wchar_t name[MAX_PATH + 1];
  if (sys::temp_file_name(folder[0] == L'\0' ? L"." : folder, L"tin", name) == 0) return no_file;
  const HANDLE h = sys::create_file(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
  // The name made empty above; nothing of the run depends on its removal.
  if (h == INVALID_HANDLE_VALUE) sys::delete_file(name);
  return file_of(h);
}

}  // namespace

native_file open_scratch(const destination_place& place, scratch_place where) {
  if (where == scratch_place::destination_folder) {
    const owned_bytes& folder = place.platform.folder_path;
    wide_path wide;
    if (wide.make(folder.text(), folder.size()) != step_result::done) return no_file;
    return scratch_in(wide.text());
  }
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = sys::temp_path(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return no_file;
  return scratch_in(folder);
}

}  // namespace tinctor
