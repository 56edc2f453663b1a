#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "store/file_system.hpp"

namespace tinctor {

int (*close_pending_descriptor)(int descriptor) = ::_close;

namespace {

// At most one temporary per process; the Ctrl-C handler needs its name without locks. It is
// set before the temporary exists and not changed while it does.
std::string temporary_name;
volatile LONG temporary_exists = 0;

extern "C" void remove_temporary_and_end(int signal_number) {
  // The file is open with delete sharing, so it goes as soon as the process lets go of it.
  if (temporary_exists != 0) DeleteFileA(temporary_name.c_str());
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void handle_ending_signals() {
  for (const int s : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) signal(s, remove_temporary_and_end);
}

// The longest name one folder entry may have.
constexpr std::size_t longest_name = 255;

// NAME.tinctor-PID-TAG beside the destination, NAME cut short where the whole would be too long.
std::string make_name(const destination_place& place, unsigned attempt) {
  const unsigned long tag = static_cast<unsigned long>(GetTickCount64()) ^
                            (static_cast<unsigned long>(attempt) * 2654435761ul);
  char suffix[64];
  const int suffix_length = std::snprintf(suffix, sizeof suffix, ".tinctor-%d-%lx", _getpid(), tag);
  std::size_t kept = place.name.size();
  const std::size_t room = longest_name - static_cast<std::size_t>(suffix_length);
  if (kept > room) kept = room;
  return place.folder_path + place.name.substr(0, kept) + suffix;
}

std::string destination_path(const destination_place& place) { return place.folder_path + place.name; }

bool write_handle(HANDLE h, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size < (DWORD{1} << 30) ? size : (DWORD{1} << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, part, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

destination_place::~destination_place() {}

void find_destination(const char* path, destination_place& place) {
  place.kind = destination_kind::refused;
  if (path == nullptr || *path == '\0') return;
  const std::string whole = path;
  const std::size_t separator = whole.find_last_of("/\\:");
  place.folder_path = separator == std::string::npos ? "" : whole.substr(0, separator + 1);
  place.name = separator == std::string::npos ? whole : whole.substr(separator + 1);
  if (place.name.empty() || place.name == "." || place.name == "..") return;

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
  if (!known || (file.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return;
  }
  place.attributes = file.dwFileAttributes;
  const bool plain = (file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && file.nNumberOfLinks == 1;
  place.kind = plain ? destination_kind::replaceable : destination_kind::in_place;
}

create_result pending_file::create_beside(const destination_place& place) {
  discard();
  handle_ending_signals();
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    temporary_name = make_name(place, attempt);
    // Shared for deletion only: nobody else can open it while it is being written.
    const HANDLE h = CreateFileA(temporary_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                 nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      if (error == ERROR_ACCESS_DENIED || error == ERROR_PATH_NOT_FOUND || error == ERROR_WRITE_PROTECT) {
        return create_result::refused;
      }
      return create_result::failed;
    }
    descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (descriptor_ < 0) {
      CloseHandle(h);
      DeleteFileA(temporary_name.c_str());
      return create_result::failed;
    }
    named_ = true;
    size_ = 0;
    temporary_exists = 1;
    return create_result::created;
  }
  return create_result::failed;
}

bool pending_file::create_scratch() {
  discard();
  size_ = 0;
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length > 0 && length < sizeof folder && GetTempFileNameA(folder, "tin", 0, name) != 0) {
    // Gone with the last handle, whatever ends the process.
    const HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      descriptor_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
      if (descriptor_ < 0) CloseHandle(h);
    } else {
      DeleteFileA(name);
    }
  }
  in_memory_ = descriptor_ < 0;
  return true;
}

bool pending_file::write(const unsigned char* data, std::size_t size) {
  if (in_memory_) {
    memory_.insert(memory_.end(), data, data + size);
    size_ += size;
    return true;
  }
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_));
  if (!write_handle(h, data, size)) return false;
  size_ += size;
  return true;
}

replace_result pending_file::replace(const destination_place& place) {
  if (!named_) return replace_result::failed;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (close_pending_descriptor(descriptor) != 0) return replace_result::failed;
  const std::string destination = destination_path(place);
  // Another run replacing the same file may hold it for a moment.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // ReplaceFile keeps the old file's attributes and access-control list; a new destination
    // is a plain move, and so is a replacement where the system has no ReplaceFile that works
    // (wine).
    bool moved = place.kind == destination_kind::replaceable &&
                 ReplaceFileA(destination.c_str(), temporary_name.c_str(), nullptr,
                              REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!moved && GetLastError() != ERROR_SHARING_VIOLATION) {
      moved = MoveFileExA(temporary_name.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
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
  // Still refused: a file that may be written but not replaced.
  return replace_result::refused;
}

bool pending_file::read_back(std::uint64_t offset, unsigned char* data, std::size_t size) {
  if (in_memory_) {
    if (offset + size > memory_.size()) return false;
    std::memcpy(data, memory_.data() + offset, size);
    return true;
  }
  if (descriptor_ < 0 && named_) {
    // Closed for the replacement that was refused.
    descriptor_ = _open(temporary_name.c_str(), _O_RDONLY | _O_BINARY);
    if (descriptor_ < 0) return false;
  }
  if (_lseeki64(descriptor_, static_cast<__int64>(offset), SEEK_SET) < 0) return false;
  while (size > 0) {
    const unsigned part = static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30));
    const int got = _read(descriptor_, data, part);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void pending_file::discard() {
  if (descriptor_ >= 0) {
    _close(descriptor_);
    descriptor_ = -1;
  }
  memory_.clear();
  in_memory_ = false;
  if (!named_) return;
  DeleteFileA(temporary_name.c_str());
  named_ = false;
  temporary_exists = 0;
}

in_place_result write_in_place(const destination_place& place, pending_file& content) {
  const std::string destination = destination_path(place);
  const HANDLE h = CreateFileA(destination.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, place.kind == destination_kind::missing ? OPEN_ALWAYS : OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return in_place_result::cannot_open;
  const std::uint64_t size = content.size();
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  bool ok = true;
  OVERLAPPED whole{};
  if (disk) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    // A full disk is found before the old content is touched. Only ever to grow it: a smaller
    // allocation would cut the old content.
    LARGE_INTEGER now{};
    FILE_ALLOCATION_INFO room{};
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (GetFileSizeEx(h, &now) && now.QuadPart < room.AllocationSize.QuadPart &&
        !SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room) &&
        GetLastError() == ERROR_DISK_FULL) {
      ok = false;
    }
  }
  std::vector<unsigned char> piece(std::size_t{128} << 10);
  for (std::uint64_t done = 0; ok && done < size;) {
    const std::size_t part = static_cast<std::size_t>(size - done < piece.size() ? size - done : piece.size());
    ok = content.read_back(done, piece.data(), part) && write_handle(h, piece.data(), part);
    done += part;
  }
  if (ok && disk) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    ok = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  }
  if (disk) UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole);
  const bool closed = CloseHandle(h) != 0;
  return ok && closed ? in_place_result::written : in_place_result::write_failed;
}

// Windows has no file-size limit signal and no broken-pipe signal: such writes simply fail.
void report_write_signals_as_errors() {}

}  // namespace tinctor
