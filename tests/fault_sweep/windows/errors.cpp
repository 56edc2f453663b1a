// The errors each call of the seam can give on Windows, and the one answer each must get.
#include <windows.h>

#include <cerrno>

#include "fault_sweep/sweep.hpp"
#include "store/windows/system_calls.hpp"

namespace sweep {

namespace {

// A destination name that the system will not take (no right, a folder that is not there, a
// read-only medium, another program holding it) is refused as a plain open refuses it; any
// other failure is a write error. Where a refusal sends the content in place instead (the
// temporary refused beside an existing file, a move refused), the run converts.
const std::vector<call_errors> table = {
    // ERROR_FILE_EXISTS: a fresh name already taken, and the next one is tried.
    {call::CreateFileW,
     {{ERROR_ACCESS_DENIED, not_found, refused}, {ERROR_SHARING_VIOLATION, not_found, refused},
      {ERROR_PATH_NOT_FOUND, not_found, refused}, {ERROR_DISK_FULL, not_found, write_error},
      {ERROR_TOO_MANY_OPEN_FILES, not_found, write_error}, {ERROR_NOT_ENOUGH_MEMORY, not_found, write_error},
      {ERROR_WRITE_PROTECT, not_found, refused}, {ERROR_FILE_EXISTS, not_found, write_error},
      {ERROR_INVALID_NAME, not_found, refused}, {ERROR_IO_DEVICE, not_found, write_error}}},
    // The source's close and the look at the destination's are of no consequence; the
    // temporary's and the in-place write's tell delayed write errors.
    {call::CloseHandle,
     {{ERROR_DISK_FULL, converts, write_error}, {ERROR_IO_DEVICE, converts, write_error},
      {ERROR_INVALID_HANDLE, converts, write_error}}},
    {call::ReadFile,
     {{ERROR_IO_DEVICE, read_error, write_error}, {ERROR_NOT_ENOUGH_MEMORY, read_error, write_error},
      {ERROR_LOCK_VIOLATION, read_error, write_error}, {ERROR_CRC, read_error, write_error}}},
    // A scratch file out of room is continued elsewhere; the temporary out of room is the end.
    {call::WriteFile,
     {{ERROR_DISK_FULL, write_error, write_error}, {ERROR_HANDLE_DISK_FULL, write_error, write_error},
      {ERROR_IO_DEVICE, write_error, write_error}, {ERROR_NOT_ENOUGH_QUOTA, write_error, write_error},
      {ERROR_LOCK_VIOLATION, write_error, write_error}, {ERROR_FILE_TOO_LARGE, write_error, write_error}}},
    {call::GetFileType, {{ERROR_INVALID_HANDLE, write_error, write_error}, {ERROR_IO_DEVICE, write_error, write_error}}},
    {call::GetFileInformationByHandle,
     {{ERROR_IO_DEVICE, write_error, write_error}, {ERROR_ACCESS_DENIED, write_error, write_error},
      {ERROR_INVALID_FUNCTION, write_error, write_error}}},
    // Asked only to reserve room before an in-place write, which goes on without it.
    {call::GetFileSizeEx, {{ERROR_IO_DEVICE, converts, converts}, {ERROR_INVALID_FUNCTION, converts, converts}}},
    {call::SetFilePointerEx,
     {{ERROR_NEGATIVE_SEEK, not_positioned, write_error}, {ERROR_INVALID_PARAMETER, not_positioned, write_error},
      {ERROR_IO_DEVICE, not_positioned, write_error}}},
    {call::SetEndOfFile,
     {{ERROR_DISK_FULL, write_error, write_error}, {ERROR_ACCESS_DENIED, write_error, write_error},
      {ERROR_USER_MAPPED_FILE, write_error, write_error}, {ERROR_IO_DEVICE, write_error, write_error}}},
    // The deletion mark: where it cannot be set the Ctrl-C handlers stand in; where it cannot be
    // cleared the temporary would go with its handle, so the replacement fails.
    {call::SetFileInformationByHandle,
     {{ERROR_ACCESS_DENIED, write_error, write_error}, {ERROR_DISK_FULL, write_error, write_error},
      {ERROR_INVALID_PARAMETER, write_error, write_error}, {ERROR_NOT_SUPPORTED, write_error, write_error}}},
    {call::LockFileEx,
     {{ERROR_LOCK_VIOLATION, write_error, write_error}, {ERROR_NOT_SUPPORTED, write_error, write_error},
      {ERROR_IO_DEVICE, write_error, write_error}}},
    // The close that follows lets the lock go.
    {call::UnlockFileEx, {{ERROR_NOT_LOCKED, converts, converts}}},
    // A replacement refused is a move; a file held by another program is tried again.
    {call::ReplaceFileW,
     {{ERROR_UNABLE_TO_REMOVE_REPLACED, converts, converts}, {ERROR_UNABLE_TO_MOVE_REPLACEMENT, converts, converts},
      {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, converts, converts}, {ERROR_ACCESS_DENIED, converts, converts},
      {ERROR_SHARING_VIOLATION, converts, converts}}},
    // A move refused or held, still after its tries, sends the content in place.
    {call::MoveFileExW,
     {{ERROR_ACCESS_DENIED, converts, converts}, {ERROR_SHARING_VIOLATION, converts, converts},
      {ERROR_NOT_SAME_DEVICE, write_error, write_error}, {ERROR_DISK_FULL, write_error, write_error},
      {ERROR_WRITE_PROTECT, write_error, write_error}}},
    // A temporary that cannot be removed after an in-place write is a failure reported.
    {call::DeleteFileW,
     {{ERROR_ACCESS_DENIED, write_error, write_error}, {ERROR_SHARING_VIOLATION, write_error, write_error}}},
    // No scratch file there: the next place, at last memory.
    {call::GetTempPathW, {{ERROR_INSUFFICIENT_BUFFER, converts, converts}}},
    {call::GetTempFileNameW,
     {{ERROR_ACCESS_DENIED, converts, converts}, {ERROR_DISK_FULL, converts, converts},
      {ERROR_FILE_EXISTS, converts, converts}}},
    {call::rand_s, {{EINVAL, write_error, write_error}}},
    {call::signal, {{EINVAL, converts, converts}}},
    {call::allocate, {{ENOMEM, answer::out_of_memory, answer::out_of_memory}}},
    // A message that cannot be written is lost; nothing else changes.
    {call::GetStdHandle, {{ERROR_INVALID_HANDLE, converts, converts}}},
    {call::output,
     {{ERROR_NO_DATA, converts, converts}, {ERROR_BROKEN_PIPE, converts, converts},
      {ERROR_DISK_FULL, converts, converts}, {ERROR_IO_DEVICE, converts, converts}}},
};

}  // namespace

const std::vector<call_errors>& error_table() { return table; }

// What stands in for EINTR: a read or write that moves only part of its bytes.
std::vector<int> interruptions_of(call which) {
  if (which == call::ReadFile || which == call::WriteFile || which == call::output) {
    return {sys::partial_transfer};
  }
  return {};
}
extern const int interruption_error = sys::partial_transfer;
extern const call close_call = call::CloseHandle;
bool message_call(call which) { return which == call::output || which == call::GetStdHandle; }

const char* error_name(int error) {
  switch (error) {
    case sys::partial_transfer: return "partial";
    case ERROR_NOT_ENOUGH_MEMORY: return "ERROR_NOT_ENOUGH_MEMORY";
    case ERROR_ACCESS_DENIED: return "ERROR_ACCESS_DENIED";
    case ERROR_SHARING_VIOLATION: return "ERROR_SHARING_VIOLATION";
    case ERROR_PATH_NOT_FOUND: return "ERROR_PATH_NOT_FOUND";
    case ERROR_DISK_FULL: return "ERROR_DISK_FULL";
    case ERROR_HANDLE_DISK_FULL: return "ERROR_HANDLE_DISK_FULL";
    case ERROR_TOO_MANY_OPEN_FILES: return "ERROR_TOO_MANY_OPEN_FILES";
    case ERROR_WRITE_PROTECT: return "ERROR_WRITE_PROTECT";
    case ERROR_FILE_EXISTS: return "ERROR_FILE_EXISTS";
    case ERROR_INVALID_NAME: return "ERROR_INVALID_NAME";
    case ERROR_IO_DEVICE: return "ERROR_IO_DEVICE";
    case ERROR_INVALID_HANDLE: return "ERROR_INVALID_HANDLE";
    case ERROR_LOCK_VIOLATION: return "ERROR_LOCK_VIOLATION";
    case ERROR_CRC: return "ERROR_CRC";
    case ERROR_NOT_ENOUGH_QUOTA: return "ERROR_NOT_ENOUGH_QUOTA";
    case ERROR_FILE_TOO_LARGE: return "ERROR_FILE_TOO_LARGE";
    case ERROR_INVALID_FUNCTION: return "ERROR_INVALID_FUNCTION";
    case ERROR_NEGATIVE_SEEK: return "ERROR_NEGATIVE_SEEK";
    case ERROR_INVALID_PARAMETER: return "ERROR_INVALID_PARAMETER";
    case ERROR_USER_MAPPED_FILE: return "ERROR_USER_MAPPED_FILE";
    case ERROR_NOT_SUPPORTED: return "ERROR_NOT_SUPPORTED";
    case ERROR_NOT_LOCKED: return "ERROR_NOT_LOCKED";
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return "ERROR_UNABLE_TO_REMOVE_REPLACED";
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT: return "ERROR_UNABLE_TO_MOVE_REPLACEMENT";
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return "ERROR_UNABLE_TO_MOVE_REPLACEMENT_2";
    case ERROR_NOT_SAME_DEVICE: return "ERROR_NOT_SAME_DEVICE";
    case ERROR_INSUFFICIENT_BUFFER: return "ERROR_INSUFFICIENT_BUFFER";
    case ERROR_NO_DATA: return "ERROR_NO_DATA";
    case ERROR_BROKEN_PIPE: return "ERROR_BROKEN_PIPE";
    case EINVAL: return "EINVAL";
    case ENOMEM: return "ENOMEM";
    default: return "another error";
  }
}

}  // namespace sweep
