// The Windows side of the store.
#include <windows.h>

#include <process.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "store/file_system.hpp"
#include "store/system_calls.hpp"

namespace tinctor {

namespace {

HANDLE handle_of(native_file file) { return reinterpret_cast<HANDLE>(file); }
native_file file_of(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<native_file>(h);
}

// Where the system could not mark the temporary for deletion, the Ctrl-C handler removes it by
// name; it is set before the temporary exists and not changed while it does.
char temporary_path[MAX_PATH * 4];
volatile LONG temporary_exists = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
  if (temporary_exists != 0) DeleteFileA(temporary_path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void handle_ending_signals() {
  for (const int s : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) signal(s, remove_temporary_and_end);
}

// The longest name one folder entry may have.
constexpr std::size_t longest_name = 255;

// `place`'s folder followed by `name`, as one path.
bool path_in_folder(const destination_place& place, const owned_bytes& name, owned_bytes& path) {
  if (!path.reserve(place.folder_path.size() + name.size())) return false;
  path.assign(place.folder_path.data(), place.folder_path.size());
  std::memcpy(path.data() + place.folder_path.size(), name.data(), name.size() + 1);
  path.set_size(place.folder_path.size() + name.size());
  return true;
}

// Marks an open file to be deleted when its last handle closes, or clears the mark.
bool mark_for_deletion(HANDLE h, bool marked) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = marked ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// A close whose failure counts, through the seam's fault plan as every POSIX close is.
bool close_checked(HANDLE h) {
  if (sys::injected(sys::call::close)) {
    CloseHandle(h);
    return false;
  }
  return CloseHandle(h) != 0;
}

bool is_no_room(DWORD error) {
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == ERROR_FILE_TOO_LARGE;
}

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

destination_place::~destination_place() {
  if (opened != no_file) CloseHandle(handle_of(opened));
}

void find_destination(const char* path, destination_place& place) {
  place.kind = destination_kind::refused;
  if (path == nullptr || *path == '\0') return;
  const std::size_t length = std::strlen(path);
  std::size_t separator = length;
  for (std::size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/' || path[i - 1] == '\\' || path[i - 1] == ':') {
      separator = i - 1;
      break;
    }
  }
  const std::size_t name_start = separator == length ? 0 : separator + 1;
  if (!place.folder_path.assign(path, name_start) ||
      !place.name.assign(path + name_start, length - name_start)) {
    place.kind = destination_kind::no_memory;
    return;
  }
  const char* name = place.name.text();
  if (place.name.empty() || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;

  const HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) place.kind = destination_kind::missing;
    return;
  }
  // NUL, CON and pipes are not disk files; links and hard-linked files keep their identity.
  BY_HANDLE_FILE_INFORMATION file{};
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  const bool known = disk && GetFileInformationByHandle(h, &file);
  CloseHandle(h);
  if (!disk) {
    place.kind = destination_kind::in_place;
    return;
  }
  if (!known) {
    place.kind = destination_kind::failed;
    return;
  }
  if ((file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return;
  place.attributes = file.dwFileAttributes;
  const bool plain = (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && file.nNumberOfLinks == 1;
  place.kind = plain ? destination_kind::replaceable : destination_kind::in_place;
}

native_file open_scratch(const destination_place& place, scratch_place where) {
  if (where == scratch_place::destination_folder) return scratch_in(place.folder_path.empty() ? "" : place.folder_path.text());
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return no_file;
  return scratch_in(folder);
}

write_answer write_file(native_file file, const unsigned char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD part = static_cast<DWORD>(left < (DWORD{1} << 30) ? left : (DWORD{1} << 30));
    DWORD written = 0;
    if (!WriteFile(handle_of(file), data + done, part, &written, nullptr)) {
      return is_no_room(GetLastError()) ? write_answer::no_room : write_answer::failed;
    }
    if (written == 0) return write_answer::failed;
    done += written;
  }
  return write_answer::written;
}

bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size < (DWORD{1} << 30) ? size : (DWORD{1} << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_of(file), data, part, &got, &at) || got == 0) return false;
    data += got;
    size -= got;
    offset += got;
  }
  return true;
}

void close_file(native_file file) {
  if (file != no_file) CloseHandle(handle_of(file));
}

create_result temporary_file::create(const destination_place& place) {
  discard();
  const auto process = static_cast<unsigned long>(_getpid());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    owned_bytes path;
    if (!temporary_name(place.name, process, attempt, longest_name, name_) ||
        !path_in_folder(place, name_, path)) {
      return create_result::no_memory;
    }
    if (path.size() >= sizeof temporary_path) return create_result::failed;
    // Shared for deletion only: nobody else can open it while it is being written.
    const HANDLE h = CreateFileA(path.text(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND || error == ERROR_WRITE_PROTECT) {
        return create_result::refused;
      }
      return create_result::failed;
    }
    std::memcpy(temporary_path, path.data(), path.size() + 1);
    file_ = file_of(h);
    named_ = true;
    // Marked for deletion until commit, so that whatever ends the run takes it along; where
    // the mark cannot be had, the Ctrl-C handlers remove it.
    marked_ = mark_for_deletion(h, true);
    if (!marked_) {
      handle_ending_signals();
      temporary_exists = 1;
    }
    return create_result::created;
  }
  return create_result::failed;
}

replace_result temporary_file::replace(const destination_place& place) {
  if (!named_ || file_ == no_file) return replace_result::failed;
  if (marked_) {
    if (!mark_for_deletion(handle_of(file_), false)) return replace_result::failed;
    marked_ = false;
    handle_ending_signals();
    temporary_exists = 1;
  }
  const HANDLE h = handle_of(file_);
  file_ = no_file;
  if (!close_checked(h)) return replace_result::failed;
  owned_bytes destination;
  if (!path_in_folder(place, place.name, destination)) return replace_result::no_memory;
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
      named_ = false;
      temporary_exists = 0;
      return replace_result::replaced;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) return replace_result::failed;
    Sleep(1);
  }
  // Still refused: a file that may be written but not replaced. Its content is read back from
  // the temporary, opened again for that.
  const HANDLE again = CreateFileA(temporary_path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  if (again == INVALID_HANDLE_VALUE) return replace_result::failed;
  file_ = file_of(again);
  return replace_result::refused;
}

void temporary_file::discard() {
  if (file_ != no_file) {
    CloseHandle(handle_of(file_));
    file_ = no_file;
  }
  // A temporary still marked went with its handle.
  if (named_ && !marked_) DeleteFileA(temporary_path);
  named_ = false;
  marked_ = false;
  temporary_exists = 0;
}

in_place_result write_in_place(destination_place& place, const pending_content& content,
                               unsigned char* buffer, std::size_t buffer_size) {
  owned_bytes destination;
  if (!path_in_folder(place, place.name, destination)) return in_place_result::no_memory;
  const HANDLE h = CreateFileA(destination.text(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, place.kind == destination_kind::missing ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return in_place_result::cannot_open;
  const std::uint64_t size = content.size();
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  bool ok = true;
  OVERLAPPED whole{};
  if (disk) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    ok = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
    // A full disk is found before the old content is touched. Only ever to grow it: a smaller
    // allocation would cut the old content.
    LARGE_INTEGER now{};
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (ok && GetFileSizeEx(h, &now) && now.QuadPart < room.AllocationSize.QuadPart &&
        !SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room) &&
        is_no_room(GetLastError())) {
      ok = false;
    }
  }
  if (ok) ok = copy_content(content, file_of(h), buffer, buffer_size) == write_answer::written;
  if (ok && disk) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  }
  if (disk) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  const bool closed = close_checked(h);
  return ok && closed ? in_place_result::written : in_place_result::write_failed;
}

// Windows has no file-size limit signal and no broken-pipe signal: such writes simply fail.
void report_write_signals_as_errors() {}

void begin_run() { report_write_signals_as_errors(); }

}  // namespace tinctor
