// The Windows wrappers of the seam. Windows calls are not interrupted as POSIX ones are; what
// stands in for an interruption is a read or write that moves fewer bytes than asked, which the
// callers continue.
#define _CRT_RAND_S
#include <stdlib.h>

#include "store/windows/system_calls.hpp"

#include <shellapi.h>

#include <cerrno>
#include <csignal>

#include "store/system_calls.hpp"

namespace tinctor::sys {

namespace {

// True where this use of `which` is to fail, with the planned error as the last error.
bool planned_failure(call which) {
  if (!injected(which)) return false;
  // injected() leaves the planned error in errno, while callers of these wrappers look at
  // GetLastError, so it is carried over.
  SetLastError(static_cast<DWORD>(errno));
  return true;
}

// A planned fault of a call that moves bytes: a failure, or (partial_transfer) success with
// only part of `size` moved, which `size` is cut down to.
bool planned_failure(call which, DWORD& size) {
  // `size` is a reference to the wrapper's own parameter, so cutting it down here changes what the
  // wrapper then asks of the system.
  if (!injected(which)) return false;
  if (errno == partial_transfer) {
    // 5 bytes become 2, and 1 stays 1: a transfer of 0 would look to the callers like a failure or
    // the end of the file. Returning false lets the real call go ahead with the smaller count.
    if (size > 1) size /= 2;
    return false;
  }
  SetLastError(static_cast<DWORD>(errno));
  return true;
}

}  // namespace

const wchar_t* command_line() { return GetCommandLineW(); }

wchar_t** command_line_arguments(const wchar_t* line, int* count) {
  if (planned_failure(call::CommandLineToArgvW)) return nullptr;
  return CommandLineToArgvW(line, count);
}

void free_arguments(wchar_t** arguments) { LocalFree(arguments); }

HANDLE create_file(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags) {
  if (planned_failure(call::CreateFileW)) return INVALID_HANDLE_VALUE;
  return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

bool close_handle(HANDLE h) {
  if (planned_failure(call::CloseHandle)) {
    // As with a failing close on POSIX, the handle is gone all the same.
    const DWORD error = GetLastError();
    // The real close may change the last error, so the planned one is saved before it and put back
    // after.
    CloseHandle(h);
    SetLastError(error);
    return false;
  }
  return CloseHandle(h) != 0;
}

// With `at` the read starts at the offset it holds; with nullptr it starts at the file pointer.
bool read_file(HANDLE h, void* data, DWORD size, DWORD* got, OVERLAPPED* at) {
  if (planned_failure(call::ReadFile, size)) return false;
  return ReadFile(h, data, size, got, at) != 0;
}

bool write_file(HANDLE h, const void* data, DWORD size, DWORD* written) {
  if (planned_failure(call::WriteFile, size)) return false;
  return WriteFile(h, data, size, written, nullptr) != 0;
}

// The same system call as write_file, but counted as call::output, so a fault planned for messages
// leaves the writes of files alone, and the other way round.
bool write_message(HANDLE h, const void* data, DWORD size, DWORD* written) {
  if (planned_failure(call::output, size)) return false;
  return WriteFile(h, data, size, written, nullptr) != 0;
}

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

bool write_console(HANDLE h, const wchar_t* units, DWORD count, DWORD* written) {
  if (planned_failure(call::output, count)) return false;
  return WriteConsoleW(h, units, count, written, nullptr) != 0;
}

DWORD file_type(HANDLE h) {
  if (planned_failure(call::GetFileType)) return FILE_TYPE_UNKNOWN;
  // GetFileType returns FILE_TYPE_UNKNOWN both for a failure and for a type it cannot name, and
  // only the last error tells them apart. An error left by an earlier call would make the second
  // look like the first.
  SetLastError(NO_ERROR);
  return GetFileType(h);
}

bool file_information(HANDLE h, BY_HANDLE_FILE_INFORMATION* information) {
  if (planned_failure(call::GetFileInformationByHandle)) return false;
  return GetFileInformationByHandle(h, information) != 0;
}

// `kind` decides which structure `information` must point to, and `size` is the size of that
// structure.
bool set_file_information(HANDLE h, FILE_INFO_BY_HANDLE_CLASS kind, void* information,
                          DWORD size) {
  if (planned_failure(call::SetFileInformationByHandle)) return false;
  return SetFileInformationByHandle(h, kind, information, size) != 0;
}

bool file_size(HANDLE h, LARGE_INTEGER* size) {
  if (planned_failure(call::GetFileSizeEx)) return false;
  return GetFileSizeEx(h, size) != 0;
}

// `now` receives the new position and may be nullptr where the caller does not need it.
bool set_file_pointer(HANDLE h, LARGE_INTEGER to, LARGE_INTEGER* now, DWORD from) {
  if (planned_failure(call::SetFilePointerEx)) return false;
  return SetFilePointerEx(h, to, now, from) != 0;
}

// The file ends at the current file pointer afterwards, so the pointer must be moved to the wanted
// length first.
bool set_end_of_file(HANDLE h) {
  if (planned_failure(call::SetEndOfFile)) return false;
  return SetEndOfFile(h) != 0;
}

bool lock_file(HANDLE h, OVERLAPPED* whole) {
  if (planned_failure(call::LockFileEx)) return false;
  // The two MAXDWORD are the low and high halves of the length, and the start comes from the
  // offset in `whole`, which must be 0 to cover the file from its beginning. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits for a lock that another holds.
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, whole) != 0;
}

bool unlock_file(HANDLE h, OVERLAPPED* whole) {
  if (planned_failure(call::UnlockFileEx)) return false;
  // The range must be the one that was locked, so the lengths and the offset in `whole` have to
  // match those of lock_file.
  return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, whole) != 0;
}

bool replace_file(const wchar_t* replaced, const wchar_t* replacement) {
  if (planned_failure(call::ReplaceFileW)) return false;
  // No backup name is given, so the old content is not kept. The flag lets the replacement succeed
  // even where attributes or the access-control list could not be carried over.
  return ReplaceFileW(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr) != 0;
}

bool move_file(const wchar_t* from, const wchar_t* to, DWORD flags) {
  if (planned_failure(call::MoveFileExW)) return false;
  return MoveFileExW(from, to, flags) != 0;
}

bool delete_file(const wchar_t* path) {
  if (planned_failure(call::DeleteFileW)) return false;
  return DeleteFileW(path) != 0;
}

DWORD temp_path(DWORD room, wchar_t* path) {
  if (planned_failure(call::GetTempPathW)) return 0;
  // Where `room` is too small the result is the length needed, not 0, so a caller must check for
  // both.
  return GetTempPathW(room, path);
}

UINT temp_file_name(const wchar_t* folder, const wchar_t* prefix, wchar_t* name) {
  if (planned_failure(call::GetTempFileNameW)) return 0;
  // With 0 as the number the system picks an unused name and creates an empty file under it, which
  // the caller then has to open or delete.
  return GetTempFileNameW(folder, prefix, 0, name);
}

HANDLE standard_handle(DWORD which) {
  if (planned_failure(call::GetStdHandle)) return INVALID_HANDLE_VALUE;
  // A process without a standard handle gets nullptr rather than INVALID_HANDLE_VALUE, so callers
  // test for both.
  return GetStdHandle(which);
}

bool random_value(unsigned int* value) {
  if (planned_failure(call::rand_s)) return false;
  // rand_s returns an error code, so zero is success.
  return rand_s(value) == 0;
}

bool signal(int signal_number, void (*handler)(int)) {
  if (planned_failure(call::signal)) return false;
  return std::signal(signal_number, handler) != SIG_ERR;
}

unsigned long process_id() { return GetCurrentProcessId(); }

void pause(DWORD milliseconds) { Sleep(milliseconds); }

void delete_file_from_handler(const wchar_t* path) { DeleteFileW(path); }

void end_by_signal_from_handler(int signal_number) {
  // The default action must be back before the raise, so that the signal ends the process instead
  // of calling the handler again.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

DWORD error_text(DWORD code, char* text, DWORD room) {
  return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, room,
                        nullptr);
}

}  // namespace tinctor::sys
