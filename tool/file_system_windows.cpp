/*
 * Stores the destination through the Win32 API and the C runtime's descriptors. create_beside
 * makes a file under a fresh name, write_all fills it, and commit closes it and moves it over the
 * destination; discard, run by the destructor, deletes a file that was not committed. The name and
 * its flag belong to the whole process, so that the signal handler can delete the file too.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>

#include <cstdio>

#include "tool/file_system.hpp"

namespace tinctor {

namespace {

// One temporary at a time per process; the Ctrl-C handler needs its name without locks.
char temporary_name[MAX_PATH + 64];
volatile LONG temporary_exists = 0;

using handler = void (*)(int);
// The handlers found by install_cleanup, put back by restore_signals once the temporary is
// committed or gone.
handler previous_interrupt = SIG_DFL;
handler previous_terminate = SIG_DFL;
handler previous_break = SIG_DFL;

extern "C" void remove_temporary_and_reraise(int signal_number) {
  // The file is open with delete sharing, so it goes as soon as the process lets go of it.
  if (temporary_exists != 0) DeleteFileA(temporary_name);
  // The default action comes first, so that raise ends the process instead of entering this
  // handler again.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_cleanup() {
  previous_interrupt = signal(SIGINT, remove_temporary_and_reraise);
  previous_terminate = signal(SIGTERM, remove_temporary_and_reraise);
  previous_break = signal(SIGBREAK, remove_temporary_and_reraise);
}

void restore_signals() {
  signal(SIGINT, previous_interrupt);
  signal(SIGTERM, previous_terminate);
  signal(SIGBREAK, previous_break);
}

// Several attempts can see the same tick count, so the attempt number is mixed in: attempt 0 uses
// the count as it is, later ones change it. snprintf returns the length the full name needs, so a
// name cut short gives false.
bool make_name(const char* destination, unsigned attempt) {
  const unsigned long tag =
      static_cast<unsigned long>(GetTickCount64()) ^ (static_cast<unsigned long>(attempt) * 2654435761ul);
  const int length = std::snprintf(temporary_name, sizeof temporary_name, "%s.tinctor-%d-%lx",
                                   destination, _getpid(), tag);
  return length > 0 && static_cast<std::size_t>(length) < sizeof temporary_name;
}

}  // namespace

// Windows has no file-size limit signal: a write past a quota simply fails.
void report_size_limits_as_write_errors() {}

destination_info inspect_destination(const char* path) {
  destination_info info;
  // Asks for no access rights, since only attributes are read. The flags let a directory be opened
  // too, and open a link itself instead of its target.
  const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    info.kind = GetLastError() == ERROR_FILE_NOT_FOUND ? destination_kind::missing
                                                       : destination_kind::in_place;
    return info;
  }
  // NUL, CON and pipes are not disk files; links and hard-linked files keep their identity.
  BY_HANDLE_FILE_INFORMATION file{};
  const bool plain = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &file) &&
                     (file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                     file.nNumberOfLinks == 1;
  CloseHandle(h);
  info.kind = plain ? destination_kind::replaceable : destination_kind::in_place;
  return info;
}

bool may_write(const char* path) {
  const HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

temporary_file::~temporary_file() { discard(); }

bool temporary_file::create_beside(const char* destination, const destination_info&) {
  install_cleanup();
  for (unsigned attempt = 0; attempt < 64 && !exists_; ++attempt) {
    if (!make_name(destination, attempt)) break;
    const HANDLE h = CreateFileA(temporary_name, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_EXISTS) break;
      continue;
    }
    // On success the descriptor owns the handle, and _close closes both. On failure the handle and
    // the file must be cleaned up here, as exists_ is not set yet and discard would skip them.
    descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (descriptor_ < 0) {
      CloseHandle(h);
      DeleteFileA(temporary_name);
      break;
    }
    exists_ = true;
    temporary_exists = 1;
  }
  if (!exists_) restore_signals();
  return exists_;
}

bool temporary_file::write_all(const unsigned char* data, std::size_t size) {
  constexpr std::size_t most = std::size_t{1} << 30;  // _write takes an unsigned int
  while (size > 0) {
    // Pieces of at most 1 GiB also keep the count within the int that _write returns; 2.5 GiB
    // takes at least three writes.
    const unsigned chunk = static_cast<unsigned>(size < most ? size : most);
    const int written = _write(descriptor_, data, chunk);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool temporary_file::commit(const char* destination) {
  const int descriptor = descriptor_;
  // Cleared before the close, so that discard does not close the descriptor a second time.
  descriptor_ = -1;
  if (_close(descriptor) != 0) return false;
  // Another run replacing the same file may hold it for a moment.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MoveFileExA(temporary_name, destination, MOVEFILE_REPLACE_EXISTING)) {
      exists_ = false;
      temporary_exists = 0;
      restore_signals();
      return true;
    }
    const DWORD error = GetLastError();
    // Only these two errors are tried again. After a failure exists_ stays set, so discard still
    // deletes the temporary.
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(1);
  }
  return false;
}

void temporary_file::discard() {
  if (descriptor_ >= 0) {
    _close(descriptor_);
    descriptor_ = -1;
  }
  if (!exists_) return;
  DeleteFileA(temporary_name);
  exists_ = false;
  temporary_exists = 0;
  restore_signals();
}

}  // namespace tinctor
