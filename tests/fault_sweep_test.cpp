// Every system call and allocation of a run failed in turn, in the manner of SQLite's I/O-error
// and out-of-memory loops: a run without fault counts how often each call is used, then each
// call fails at its first, second, third and last use with each error it can give, and with a
// single interruption. Each run is a forked child, so a crash is seen as one. After each, the
// run must have converted exactly or failed with the one message that the table below gives
// for that call and error, the old destination kept
// (or, inside an in-place write, what such a write may leave), and nothing left behind. On
// Windows each case is this program started again as a child (--sweep-child), the calls are
// Win32's, and what stands in for an interruption is a read or write that moves only part.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include "store/windows/system_calls.hpp"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#endif
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include "launch.hpp"
#else
#include "no_unnamed_files.hpp"
#endif
#include "store/system_calls.hpp"
#include "tool/run_conversion.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace {

#if !defined(_WIN32)
using fixtures::can_refuse_unnamed_files;
using fixtures::refuse_unnamed_files;
#endif

namespace fs = std::filesystem;
namespace sys = tinctor::sys;
using sys::call;

constexpr std::size_t call_count = static_cast<std::size_t>(call::count);

call call_at(std::size_t index) { return static_cast<call>(index); }

// What a run must say when a fault fails it, one answer for the uses the source alone makes
// (before the store) and one for the store's: the one message that fits, or `converts` where
// the store answers the fault without failing (a refusal that sends the content in place, a
// scratch file continued elsewhere). A fault given a message may still be answered: a single
// refusal of the temporary, for instance, sends the content in place.
enum class answer { converts, not_found, read_error, not_positioned, refused, write_error, out_of_memory };

struct error_row {
  int error;
  answer before_store;
  answer in_store;
};

// The errors each call can give in a real run, beside EINTR which every call is tried with
// and must survive (on Windows, a partial transfer, which the calls that move bytes are tried
// with).
struct call_errors {
  call which;
  std::vector<error_row> errors;
};

constexpr answer converts = answer::converts;
constexpr answer not_found = answer::not_found;
constexpr answer read_error = answer::read_error;
constexpr answer refused = answer::refused;
constexpr answer write_error = answer::write_error;
constexpr answer not_positioned = answer::not_positioned;

#if defined(_WIN32)
// A destination name that the system will not take (no right, a folder that is not there, a
// read-only medium, another program holding it) is refused as a plain open refuses it; any
// other failure is a write error. Where a refusal sends the content in place instead (the
// temporary refused beside an existing file, a move refused), the run converts.
const std::vector<call_errors> error_table = {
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

// What stands in for EINTR: a read or write that moves only part of its bytes.
std::vector<int> interruptions_of(call which) {
  if (which == call::ReadFile || which == call::WriteFile || which == call::output) {
    return {sys::partial_transfer};
  }
  return {};
}
constexpr int interruption_error = sys::partial_transfer;
constexpr call close_call = call::CloseHandle;
// The calls by which only the messages go: a fault of theirs loses a message, never the run.
bool message_call(call which) { return which == call::output || which == call::GetStdHandle; }
#else
const std::vector<call_errors> error_table = {
    // EOPNOTSUPP, EISDIR and EINVAL are how a system without unnamed files refuses one; a
    // name that cannot be opened (ENOENT, EISDIR) is refused as a plain open refuses it.
    {call::open,
     {{EACCES, not_found, refused}, {EPERM, not_found, refused}, {EROFS, not_found, refused},
      {ENOSPC, not_found, write_error}, {EDQUOT, not_found, write_error},
      {EMFILE, not_found, write_error}, {ENFILE, not_found, write_error},
      {ENOMEM, not_found, write_error}, {EIO, not_found, write_error},
      {ENOENT, not_found, refused}, {EOPNOTSUPP, not_found, write_error},
      {EISDIR, not_found, refused}, {EINVAL, not_found, write_error}}},
    // The source's close is of no consequence; the store's tell delayed write errors.
    {call::close, {{EIO, converts, write_error}, {ENOSPC, converts, write_error}, {EDQUOT, converts, write_error}}},
    {call::read, {{EIO, read_error, read_error}, {EISDIR, read_error, read_error}, {ENOMEM, read_error, read_error}}},
    {call::pread, {{EIO, write_error, write_error}, {EINVAL, write_error, write_error}, {ENOMEM, write_error, write_error}}},
    // A scratch file out of room is continued elsewhere; the temporary out of room is the end.
    {call::write, {{EIO, write_error, write_error}, {ENOSPC, write_error, write_error},
                   {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}}},
    {call::pwrite, {{EIO, write_error, write_error}, {ENOSPC, write_error, write_error},
                    {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}}},
    {call::lseek, {{ESPIPE, answer::not_positioned, answer::not_positioned},
                   {EOVERFLOW, answer::not_positioned, answer::not_positioned},
                   {EINVAL, answer::not_positioned, answer::not_positioned}}},
    // The opened source's status: a read error, not a missing file.
    {call::fstat, {{EIO, read_error, write_error}, {ENOMEM, read_error, write_error}, {EOVERFLOW, read_error, write_error}}},
    // Not ENOENT: for a status query that is the answer "nothing there", which a file that is
    // there cannot be made to give; a run that takes such a file for a new one replaces it, as
    // it replaces a file that a racing run made first.
    {call::fstatat, {{EACCES, refused, refused}, {EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                     {EOVERFLOW, write_error, write_error}, {ELOOP, refused, refused}}},
    // ENOSYS: a system without the flags, which then has none.
    {call::statx, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                   {ENOSYS, converts, converts}, {EINVAL, write_error, write_error}}},
    // ETXTBSY: a running program, which a plain open refuses.
    {call::faccessat, {{EACCES, refused, refused}, {EROFS, refused, refused}, {EIO, write_error, write_error},
                       {ENOMEM, write_error, write_error}, {ETXTBSY, refused, refused}}},
    {call::readlinkat, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                        {EACCES, refused, refused}, {ELOOP, refused, refused}}},
    // EPERM, EBUSY, EACCES: a mount point, a sticky folder: written in place.
    {call::renameat, {{EPERM, converts, converts}, {EBUSY, converts, converts}, {EIO, write_error, write_error},
                      {EXDEV, write_error, write_error}, {ENOSPC, write_error, write_error},
                      {EACCES, converts, converts}, {EROFS, write_error, write_error}}},
    // ENOENT: no /proc (then the direct form), or no link form at all (then a named temporary,
    // or a new destination created by name).
    {call::linkat, {{EEXIST, write_error, write_error}, {ENOSPC, write_error, write_error},
                    {EPERM, converts, converts}, {EIO, write_error, write_error},
                    {EDQUOT, write_error, write_error}, {EMLINK, write_error, write_error},
                    {ENOENT, converts, converts}}},
    {call::unlinkat, {{EIO, write_error, write_error}, {EBUSY, write_error, write_error}, {EPERM, write_error, write_error},
                      {EACCES, write_error, write_error}, {EROFS, write_error, write_error}}},
    // A refused mode is kept where it is already right, else written in place; ENOSYS is a file
    // system without chmod, EINVAL an owner or group a user namespace does not map.
    {call::fchmod, {{EPERM, converts, converts}, {EROFS, converts, converts}, {EIO, write_error, write_error},
                    {ENOSYS, converts, converts}}},
    {call::fchown, {{EPERM, converts, converts}, {EROFS, converts, converts}, {EIO, write_error, write_error},
                    {EINVAL, converts, converts}}},
    // Reading or removing a list, ENODATA and ENOTSUP are the answer "no list here", as ENOENT
    // is above: taken at its word, a list the file has is not carried over.
    {call::fgetxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error}}},
    {call::fsetxattr, {{EIO, write_error, write_error}, {ENOTSUP, converts, converts}, {ENOMEM, write_error, write_error},
                       {ENOSPC, write_error, write_error}, {EDQUOT, write_error, write_error}, {EINVAL, converts, converts}}},
    {call::fremovexattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {EPERM, converts, converts}}},
    {call::flock, {{ENOLCK, write_error, write_error}, {EIO, write_error, write_error}}},
    // No reservation offered: the write goes on without one.
    {call::fallocate, {{ENOSPC, write_error, write_error}, {EOPNOTSUPP, converts, converts}, {EIO, write_error, write_error},
                       {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}, {EINVAL, converts, converts}}},
    {call::ftruncate, {{EIO, write_error, write_error}, {EFBIG, write_error, write_error},
                       {EPERM, write_error, write_error}, {EINVAL, write_error, write_error}}},
    // The run's start asks for descriptors 0 to 2 and goes on whatever it hears; the opened
    // source's flags are a read error.
    {call::fcntl, {{EINVAL, read_error, write_error}, {EIO, read_error, write_error}, {EPERM, read_error, write_error}}},
    // No answer: the longest name is NAME_MAX.
    {call::fpathconf, {{EINVAL, converts, converts}, {EIO, converts, converts}}},
    {call::allocate, {{ENOMEM, answer::out_of_memory, answer::out_of_memory}}},
    {call::fstatfs, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                     {ENOSYS, write_error, write_error}, {EOVERFLOW, write_error, write_error}}},
    // ENOENT: no /proc, so the file itself is asked; EACCES: a list that may not be read is not
    // carried over, so the content goes in place.
    {call::lgetxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error},
                       {ENOENT, converts, converts}, {EACCES, converts, converts}}},
    // Not ENOTSUP, the answer "no attributes here", taken at its word as ENODATA is above.
    {call::llistxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error},
                        {ENOENT, converts, converts}, {EACCES, converts, converts}}},
    {call::flistxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}}},
    // ENOSYS: a kernel without the call, which then reads its device.
    {call::getrandom, {{ENOSYS, converts, converts}, {EIO, write_error, write_error}}},
    {call::sigaction, {{EINVAL, converts, converts}}},
    {call::sigprocmask, {{EINVAL, converts, converts}}},
    // A message that cannot be written is lost; nothing else changes.
    {call::output, {{EIO, converts, converts}, {ENOSPC, converts, converts}, {EPIPE, converts, converts}}},
};

std::vector<int> interruptions_of(call which) {
  if (which == call::allocate) return {};
  return {EINTR};
}
constexpr int interruption_error = EINTR;
constexpr call close_call = call::close;
bool message_call(call which) { return which == call::output; }
#endif

const std::vector<error_row>* errors_of(call which) {
  for (const call_errors& row : error_table) {
    if (row.which == which) return &row.errors;
  }
  return nullptr;
}

const char* error_name(int error) {
#if defined(_WIN32)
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
#else
  switch (error) {
    case EINTR: return "EINTR";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case EROFS: return "EROFS";
    case ENOSPC: return "ENOSPC";
    case EDQUOT: return "EDQUOT";
    case EMFILE: return "EMFILE";
    case ENFILE: return "ENFILE";
    case ENOMEM: return "ENOMEM";
    case EIO: return "EIO";
    case ENOENT: return "ENOENT";
    case EISDIR: return "EISDIR";
    case EINVAL: return "EINVAL";
    case EFBIG: return "EFBIG";
    case ESPIPE: return "ESPIPE";
    case EOVERFLOW: return "EOVERFLOW";
    case ELOOP: return "ELOOP";
    case ENOSYS: return "ENOSYS";
    case ETXTBSY: return "ETXTBSY";
    case EBUSY: return "EBUSY";
    case EXDEV: return "EXDEV";
    case EEXIST: return "EEXIST";
    case EMLINK: return "EMLINK";
    case ENOTSUP: return "ENOTSUP";
    case ENODATA: return "ENODATA";
    case ERANGE: return "ERANGE";
    case ENOLCK: return "ENOLCK";
    case EAGAIN: return "EAGAIN";
    case EPIPE: return "EPIPE";
    default: return "another error";
  }
#endif
}

const std::string banner = "\n TINCTOR " TINCTOR_VERSION "\n";
const std::string converted = "\n Well converted!\n";
const std::string out_of_memory = "\n Out of memory Error\n";

// The message of `a`, for the run from `source` to `destination`; empty for converts.
std::string message_of(answer a, const std::string& source, const std::string& destination) {
  switch (a) {
    case answer::converts: return "";
    case answer::not_found: return "\n Error ! File " + source + " not found !\n";
    case answer::read_error: return "\n Read Error on file " + source + " !\n";
    case answer::not_positioned: return "\n Read Error ! File not positioned\n";
    case answer::refused: return "\n Error ! File " + destination + " gives me some problem !\n";
    case answer::write_error: return "\n Write Error on file " + destination + "\n";
    case answer::out_of_memory: return out_of_memory;
  }
  return "";
}

// The packing as the README states it, written apart from the library's kernels.
std::string texels_of(const std::string& pixels) {
  std::string texels;
  texels.reserve(pixels.size() / 3 * 2);
  for (std::size_t i = 0; i + 3 <= pixels.size(); i += 3) {
    const unsigned r = static_cast<unsigned char>(pixels[i]) >> 3u;
    const unsigned g = static_cast<unsigned char>(pixels[i + 1]) >> 3u;
    const unsigned b = static_cast<unsigned char>(pixels[i + 2]) >> 3u;
    const unsigned texel = r << 11u | g << 6u | b << 1u | ((r | g | b) != 0 ? 1u : 0u);
    texels += static_cast<char>(texel >> 8u);
    texels += static_cast<char>(texel & 0xFFu);
  }
  return texels;
}

// Bytes with no pattern a wrong offset could still match.
std::string varied_bytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24u);
  }
  return bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const fs::path& path, const std::string& content, mode_t mode) {
#if defined(_WIN32)
  // Windows has no mode bits to give.
  (void)mode;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
#else
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (descriptor < 0) return false;
  bool ok = ::fchmod(descriptor, mode) == 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(descriptor, content.data() + done, content.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return ::close(descriptor) == 0 && ok;
#endif
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string listed(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return "{" + s + "}";
}

// What a forked run reports back beside its exit.
struct child_report {
  std::uint32_t uses[call_count];
  std::uint8_t met;
  std::uint32_t descriptors_before;  // open in the child before the run and after it
  std::uint32_t descriptors_after;
};

// Descriptors open in this process, asked with the plain system call (on Windows, handles).
std::uint32_t open_descriptors() {
#if defined(_WIN32)
  // Each value a handle can take, asked (wine's GetProcessHandleCount always answers 0). A
  // handle takes the lowest free value, so a run's few lie well within the first thousand.
  std::uint32_t open = 0;
  for (std::uintptr_t value = 4; value < 4 * 1024; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
#else
  std::uint32_t open = 0;
  for (int d = 0; d < 1024; ++d) {
    if (::fcntl(d, F_GETFD) >= 0) ++open;
  }
  return open;
#endif
}

struct outcome {
  bool hung = false;
  int signal = 0;     // the signal that ended the child, if one did
  int status = -1;    // its exit status otherwise
  bool reported = false;
  child_report report{};
  std::string said;   // its whole standard output
};

// How long a single run may take before it counts as hung (a retry that never ends).
constexpr int patience_ms = 20000;

#if defined(_WIN32)
// A run started in a child and not yet waited for.
struct running {
  HANDLE child = nullptr;
  fs::path report_path;  // the file the child reports in
  fs::path said_path;
};

constexpr const char* child_flag = "--sweep-child";

// This program again, told by child_flag to make one run: the fault, where to report, the
// scratch folder, then the run's arguments. Its standard output is `said_path`.
running start_forked(const std::vector<std::string>& arguments, const sys::fault& planned,
                     const fs::path& said_path, const fs::path& scratch_folder, bool) {
  running started;
  started.said_path = said_path;
  started.report_path = said_path.parent_path() / "report.bin";
  std::error_code e;
  fs::remove(started.report_path, e);
  char self[MAX_PATH + 1];
  const DWORD self_length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (self_length == 0 || self_length >= sizeof self) {
    ADD_FAILURE() << "this program's own path is not known";
    return started;
  }
  std::string command = launch::quoted_argument(self);
  for (const std::string& a :
       {std::string(child_flag), std::to_string(static_cast<unsigned>(planned.which)),
        std::to_string(planned.nth), std::to_string(planned.error), std::to_string(planned.times),
        started.report_path.string(), scratch_folder.string()}) {
    command += " " + launch::quoted_argument(a);
  }
  for (const std::string& a : arguments) command += " " + launch::quoted_argument(a);
  const auto out = static_cast<HANDLE>(launch::inheritable_file(said_path.string(), true));
  const auto in = static_cast<HANDLE>(launch::inheritable_file("NUL", false));
  void* const child = launch::start_with_handles(self, command, nullptr, in, out, in);
  CloseHandle(out);
  CloseHandle(in);
  if (child == nullptr) {
    ADD_FAILURE() << "cannot start a child: error " << GetLastError();
    return started;
  }
  started.child = static_cast<HANDLE>(child);
  return started;
}

outcome finish_forked(const running& started) {
  outcome result;
  if (started.child == nullptr) return result;
  if (WaitForSingleObject(started.child, patience_ms) == WAIT_TIMEOUT) {
    result.hung = true;
    TerminateProcess(started.child, 1);
    WaitForSingleObject(started.child, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(started.child, &code);
  CloseHandle(started.child);
  // An exception that ends the process (an access violation, a stack overflow) is its status.
  if (code >= 0xC0000000u) {
    result.signal = static_cast<int>(code);
  } else {
    result.status = static_cast<int>(code);
  }
  std::ifstream report(started.report_path, std::ios::binary);
  result.reported = static_cast<bool>(
      report.read(reinterpret_cast<char*>(&result.report), sizeof result.report));
  result.said = read_file(started.said_path);
  return result;
}

// In the child: one run with the planned fault, its uses and handles reported to a file.
int run_child(int argc, char** argv) {
  if (argc < 8) return 125;
  sys::fault planned;
  planned.which = static_cast<call>(std::strtoul(argv[2], nullptr, 10));
  planned.nth = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  planned.error = static_cast<int>(std::strtol(argv[4], nullptr, 10));
  planned.times = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
  // Where GetTempPath finds the system's folder for temporary files.
  SetEnvironmentVariableA("TMP", argv[7]);
  SetEnvironmentVariableA("TEMP", argv[7]);
  child_report r{};
  r.descriptors_before = open_descriptors();
  sys::plan_fault(planned);
  const int status = tinctor::run_conversion(argc - 8, argv + 8);
  for (std::size_t i = 0; i < call_count; ++i) r.uses[i] = sys::uses(call_at(i));
  r.met = sys::fault_met() ? 1 : 0;
  sys::clear_fault();
  r.descriptors_after = open_descriptors();
  std::ofstream report(argv[6], std::ios::binary | std::ios::trunc);
  report.write(reinterpret_cast<const char*>(&r), sizeof r);
  report.close();
  return report ? status : 126;
}
#else
// A run started in a child and not yet waited for.
struct running {
  pid_t child = -1;
  int report = -1;  // the pipe the child reports through
  fs::path said_path;
};

running start_forked(const std::vector<std::string>& arguments, const sys::fault& planned,
                     const fs::path& said_path, const fs::path& scratch_folder,
                     bool without_unnamed_files) {
  running started;
  started.said_path = said_path;
  int report[2];
  if (::pipe(report) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return started;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return started;
  }
  if (child == 0) {
    ::close(report[0]);
    const int said = ::open(said_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (said < 0 || ::dup2(said, STDOUT_FILENO) < 0) _exit(125);
    ::close(said);
    ::setenv("TMPDIR", scratch_folder.c_str(), 1);
    if (without_unnamed_files && !refuse_unnamed_files()) _exit(124);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    child_report r{};
    r.descriptors_before = open_descriptors();
    sys::plan_fault(planned);
    const int status = tinctor::run_conversion(static_cast<int>(arguments.size()), argv.data());
    r.descriptors_after = open_descriptors();
    for (std::size_t i = 0; i < call_count; ++i) r.uses[i] = sys::uses(call_at(i));
    r.met = sys::fault_met() ? 1 : 0;
    if (::write(report[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(126);
    _exit(status);
  }
  ::close(report[1]);
  started.child = child;
  started.report = report[0];
  return started;
}

outcome finish_forked(const running& started) {
  outcome result;
  if (started.child < 0) return result;
  const pid_t child = started.child;
  int report[1] = {started.report};
  pollfd waiting{report[0], POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, patience_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    result.hung = true;
    ::kill(child, SIGKILL);
  } else {
    result.reported = ::read(report[0], &result.report, sizeof result.report) ==
                      static_cast<ssize_t>(sizeof result.report);
  }
  ::close(report[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.said = read_file(started.said_path);
  return result;
}
#endif

// Pixels per piece of the run under test, from the build: the multi-piece sources span more
// than two of them.
#ifndef TINCTOR_PIECE_PIXELS
#error "TINCTOR_PIECE_PIXELS comes from the build"
#endif
constexpr std::size_t piece_pixels = TINCTOR_PIECE_PIXELS;

enum class destination { replaced, in_place, created };

// What the existing destination carries beside its bytes, which a replacement must keep.
enum class attributes { plain, another_users_set_id, access_list };

struct scenario {
  const char* name;
  std::size_t source_bytes;
  destination kind;
  std::size_t old_bytes;  // of the existing destination
  attributes old_attributes;
  mode_t old_mode;
  bool without_unnamed_files;  // as on a system or file system that offers none
  bool through_link;           // the path given is a symbolic link to the destination
  bool own_source;             // the destination is the source too, by the same name
};

// Two and a half pieces, and a trailing byte that makes no pixel.
constexpr std::size_t multi_piece = 5 * 3 * piece_pixels / 2 + 1;

const scenario scenarios[] = {
    {"SmallReplace", 12, destination::replaced, 20, attributes::plain, 0640, false, false, false},
    {"MultiPieceReplace", multi_piece, destination::replaced, 20, attributes::plain, 0640, false,
     false, false},
    // Older and longer than the new content, so a missing cut to length shows.
    {"InPlaceWrite", multi_piece, destination::in_place, multi_piece * 3 / 4, attributes::plain,
     0640, false, false, false},
    {"NewDestination", 12, destination::created, 0, attributes::plain, 0, false, false, false},
    // Owner, group and set-ID bit given back by root, in an order that keeps the bit; an
    // access list and a user attribute carried over.
    {"ReplaceOfAnotherUsersSetIdFile", 12, destination::replaced, 20,
     attributes::another_users_set_id, 04750, false, false, false},
    {"ReplaceOfAFileWithAnAccessList", 12, destination::replaced, 20, attributes::access_list,
     0640, false, false, false},
    // A symbolic link followed to its target, which is replaced; the link stays.
    {"ReplaceThroughASymbolicLink", 12, destination::replaced, 20, attributes::plain, 0640, false,
     true, false},
    // The source converted onto itself: read whole before its one file is touched.
    {"ReplaceOfItsOwnSource", multi_piece, destination::replaced, 0, attributes::plain, 0640, false,
     false, true},
    {"InPlaceWriteOfItsOwnSource", multi_piece, destination::in_place, 0, attributes::plain, 0640,
     false, false, true},
    // A named temporary with its signal handlers, and a scratch elsewhere or in memory.
    {"SmallReplaceWithoutUnnamedFiles", 12, destination::replaced, 20, attributes::plain, 0640,
     true, false, false},
    {"MultiPieceReplaceWithoutUnnamedFiles", multi_piece, destination::replaced, 20,
     attributes::plain, 0640, true, false, false},
    {"InPlaceWriteWithoutUnnamedFiles", multi_piece, destination::in_place, multi_piece * 3 / 4,
     attributes::plain, 0640, true, false, false},
    {"NewDestinationWithoutUnnamedFiles", 12, destination::created, 0, attributes::plain, 0, true,
     false, false},
    {"ReplaceOfAnotherUsersSetIdFileWithoutUnnamedFiles", 12, destination::replaced, 20,
     attributes::another_users_set_id, 04750, true, false, false},
    {"ReplaceOfAFileWithAnAccessListWithoutUnnamedFiles", 12, destination::replaced, 20,
     attributes::access_list, 0640, true, false, false},
};

// What a destination given as a symbolic link points to, beside it.
constexpr const char* link_target = "target.raw";

#if !defined(_WIN32)
// Someone other than the runner.
constexpr uid_t other_user = 65534;
constexpr gid_t other_group = 65534;

constexpr const char* access_list_name = "system.posix_acl_access";

// An access list as the system stores it: owner rw, one more user r, group r, mask r, others
// nothing, which is mode 0640.
std::string access_list_for_other_user() {
  std::string list;
  const auto put = [&list](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFFu);
  };
  const std::uint32_t no_id = 0xFFFFFFFFu;
  put(2, 4);  // version
  for (const auto& entry : {std::array<std::uint32_t, 3>{0x01, 6, no_id},
                            std::array<std::uint32_t, 3>{0x02, 4, other_user},
                            std::array<std::uint32_t, 3>{0x04, 4, no_id},
                            std::array<std::uint32_t, 3>{0x10, 4, no_id},
                            std::array<std::uint32_t, 3>{0x20, 0, no_id}}) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return list;
}
#endif

// The file's access list, empty where it has none.
std::string access_list_of(const std::string& path) {
#if defined(__linux__)
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), access_list_name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
#else
  (void)path;
  return {};
#endif
}


#if !defined(_WIN32)
// The file's user.tinctor attribute, empty where it has none.
std::string user_attribute_of(const std::string& path) {
#if defined(__linux__)
  char value[64];
  const ssize_t size = ::getxattr(path.c_str(), "user.tinctor", value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
#else
  (void)path;
  return {};
#endif
}
#endif

// What the checks ask of a file: whether it is there, which file it is, how many names it has,
// and what a replacement must carry (owner, group, mode bits; on Windows the attributes).
struct file_facts {
  bool exists = false;
  std::uint64_t id = 0;
  std::uint64_t links = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // POSIX permission bits, or Windows attributes
};

file_facts facts_of(const std::string& path) {
  file_facts facts;
#if defined(_WIN32)
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return facts;
  BY_HANDLE_FILE_INFORMATION information{};
  facts.exists = GetFileInformationByHandle(h, &information) != 0;
  CloseHandle(h);
  facts.id = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  facts.links = information.nNumberOfLinks;
  // Those a plain create does not give, and a scratch file has.
  facts.mode = information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY);
#else
  struct stat status {};
  facts.exists = ::stat(path.c_str(), &status) == 0;
  facts.id = static_cast<std::uint64_t>(status.st_ino);
  facts.links = static_cast<std::uint64_t>(status.st_nlink);
  facts.owner = static_cast<std::uint32_t>(status.st_uid);
  facts.group = static_cast<std::uint32_t>(status.st_gid);
  facts.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
#endif
  return facts;
}

#if defined(_WIN32)
// Standard output in text mode: each line feed after a carriage return. The text as written,
// or a text no check accepts where a line feed came alone.
std::string from_text_mode(const std::string& said) {
  std::string text;
  for (std::size_t i = 0; i < said.size(); ++i) {
    if (said[i] == '\r' && i + 1 < said.size() && said[i + 1] == '\n') continue;
    if (said[i] == '\n' && (i == 0 || said[i - 1] != '\r')) return "(a line feed without a carriage return) " + said;
    text += said[i];
  }
  return text;
}
#else
std::string from_text_mode(const std::string& said) { return said; }
#endif

// Names the case in gtest's listing instead of its bytes.
void PrintTo(const scenario& s, std::ostream* out) { *out << s.name; }


// Failed checks of the running test so far.
int failures_so_far() {
  return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// One place a run can go: its destination folder, its TMPDIR and its standard output, so that
// several runs go side by side.
struct slot {
  fs::path folder;
  std::string destination_path;
  std::string link_path;
  fs::path destination_folder() const { return folder / "destination"; }
  fs::path scratch_folder() const { return folder / "scratch"; }
  fs::path said_path() const { return folder / "said.txt"; }
};

// Runs at once: forks are most of the sweep's time, above all under the sanitizers.
constexpr std::size_t side_by_side = 4;

class FaultSweep : public testing::TestWithParam<scenario> {
 protected:
  void SetUp() override {
    const scenario& s = GetParam();
#if defined(_WIN32)
    if (s.without_unnamed_files) {
      GTEST_SKIP() << "Windows has no unnamed files: every run there takes the named temporary";
    }
    if (s.old_attributes == attributes::another_users_set_id) {
      GTEST_SKIP() << "owners and set-ID bits are POSIX's";
    }
    if (s.through_link) {
      GTEST_SKIP() << "symbolic links need a right on Windows that the tests do not have, and "
                      "wine makes none";
    }
    root_ = fs::temp_directory_path() /
            ("tinctor-fault-sweep-" + std::to_string(GetCurrentProcessId()) + "-" + s.name);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    ASSERT_TRUE(fs::create_directories(root_));
#else
    char pattern[] = "/tmp/tinctor-fault-sweep-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr) << std::strerror(errno);
    root_ = made;
#endif
    ASSERT_TRUE(fs::create_directory(root_ / "source"));
    source_path_ = (root_ / "source" / "pixels.raw").string();
    for (std::size_t i = 0; i < side_by_side; ++i) {
      slot at;
      at.folder = root_ / ("run-" + std::to_string(i));
      ASSERT_TRUE(fs::create_directory(at.folder));
      at.destination_path = (at.destination_folder() / "texels.raw").string();
      at.link_path = (at.destination_folder() / "second-name.raw").string();
      slots_.push_back(at);
    }
    pixels_ = varied_bytes(s.source_bytes, 0x5eed0000u + static_cast<std::uint32_t>(s.source_bytes));
    expected_ = texels_of(pixels_);
    old_ = s.own_source ? pixels_ : varied_bytes(s.old_bytes, 0x01d00000u);
    ASSERT_TRUE(write_file(source_path_, pixels_, 0644));
#if !defined(_WIN32)
    const mode_t mask = ::umask(022);
    ::umask(mask);
    created_mode_ = 0666 & ~mask;
    if (s.without_unnamed_files && !can_refuse_unnamed_files()) {
      GTEST_SKIP() << "cannot make this system refuse unnamed files (a seccomp filter)";
    }
    if (s.old_attributes == attributes::another_users_set_id && ::geteuid() != 0) {
      GTEST_SKIP() << "needs root to give the destination to another user";
    }
#endif
    if (s.old_attributes == attributes::access_list) {
#if defined(__linux__)
      const std::string list = access_list_for_other_user();
      const bool kept =
          ::setxattr(source_path_.c_str(), access_list_name, list.data(), list.size(), 0) == 0;
      const int error = errno;
      ::removexattr(source_path_.c_str(), access_list_name);
      if (!kept) GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(error);
#else
      GTEST_SKIP() << "access lists are set here through Linux's interface only";
#endif
    }
  }
  void TearDown() override {
    std::error_code e;
    if (!root_.empty()) fs::remove_all(root_, e);
  }

  // The destination folder as a run finds it, and an empty scratch folder.
  bool prepare(const slot& at) {
    std::error_code e;
    for (const fs::path& folder : {at.destination_folder(), at.scratch_folder()}) {
      fs::remove_all(folder, e);
      if (!fs::create_directory(folder, e)) return false;
    }
    const std::string& destination_file = at.destination_path;
    const scenario& s = GetParam();
    if (s.kind == destination::created) return true;
    if (s.through_link) {
      fs::create_symlink(link_target, destination_file, e);
      if (e) return false;
    }
    if (!write_file(destination_file, old_, s.old_mode)) return false;
    old_facts_ = facts_of(destination_file);
    old_ids_[destination_file] = old_facts_.id;
#if !defined(_WIN32)
    if (s.old_attributes == attributes::another_users_set_id) {
      // A change of owner clears the set-ID bit, so the mode comes after it.
      if (::chown(destination_file.c_str(), other_user, other_group) != 0 ||
          ::chmod(destination_file.c_str(), s.old_mode) != 0) {
        return false;
      }
    }
#endif
#if defined(__linux__)
    if (s.old_attributes == attributes::access_list) {
      const std::string list = access_list_for_other_user();
      if (::setxattr(destination_file.c_str(), access_list_name, list.data(), list.size(), 0) != 0) {
        return false;
      }
    }
#endif
#if defined(__linux__)
    // A user attribute beside the list, which a replacement carries as it carries the list.
    if (s.old_attributes == attributes::access_list &&
        ::setxattr(destination_file.c_str(), "user.tinctor", "kept", 4, 0) != 0) {
      return false;
    }
#endif
    old_list_ = access_list_of(destination_file);
    if (s.kind == destination::in_place) fs::create_hard_link(destination_file, at.link_path, e);
    return !e;
  }

  // Owner, group, permission bits, access list and user attribute, which the file must carry;
  // on Windows the attributes.
  std::string attributes_of(const slot& at, const file_facts& facts) const {
    std::ostringstream s;
#if defined(_WIN32)
    (void)at;
    s << "attributes " << std::hex << facts.mode;
#else
    s << "owner " << facts.owner << ", group " << facts.group << ", mode " << std::oct
      << facts.mode << std::dec << ", access list of "
      << access_list_of(at.destination_path).size() << " bytes, user attribute ["
      << user_attribute_of(at.destination_path) << "]";
#endif
    return s.str();
  }
  std::string expected_attributes(bool created) const {
#if defined(_WIN32)
    std::ostringstream out;
    out << "attributes " << std::hex << (created ? 0 : old_facts_.mode);
    return out.str();
#else
    struct stat status {};
    const scenario& s = GetParam();
    const bool other = s.old_attributes == attributes::another_users_set_id;
    status.st_uid = created ? ::geteuid() : other ? other_user : ::geteuid();
    status.st_gid = created ? ::getegid() : other ? other_group : ::getegid();
    status.st_mode = created ? created_mode_ : s.old_mode;
    std::ostringstream out;
    out << "owner " << status.st_uid << ", group " << status.st_gid << ", mode " << std::oct
        << (status.st_mode & 07777) << std::dec << ", access list of "
        << (created ? 0 : old_list_.size()) << " bytes, user attribute ["
        << (!created && s.old_attributes == attributes::access_list ? "kept" : "") << "]";
    return out.str();
#endif
  }

  const std::string& source_for(const slot& at) const {
    return GetParam().own_source ? at.destination_path : source_path_;
  }

  running start(const slot& at, const sys::fault& planned, const std::string& destination_path) {
    return start_forked({"TINCTOR", source_for(at), destination_path}, planned, at.said_path(),
                        at.scratch_folder(), GetParam().without_unnamed_files);
  }
  outcome run(const slot& at, const sys::fault& planned, const std::string& destination_path) {
    return finish_forked(start(at, planned, destination_path));
  }

  std::set<std::string> destination_names(bool destination_exists) const {
    std::set<std::string> names;
    if (destination_exists) names.insert("texels.raw");
    if (GetParam().through_link) names.insert(link_target);
    if (GetParam().kind == destination::in_place) names.insert("second-name.raw");
    return names;
  }

  // Whether `got` is what an in-place write that stopped part way leaves: the first bytes of
  // the new content over the old, at the old length or longer, or the whole new content where
  // only a later step (the close) failed.
  bool partly_written(const std::string& got) const {
    if (got == expected_) return true;
    std::size_t prefix = 0;
    while (prefix < got.size() && prefix < expected_.size() && got[prefix] == expected_[prefix]) {
      ++prefix;
    }
    if (got.size() > old_.size()) return prefix == got.size();
    if (got.size() != old_.size()) return false;
    std::size_t old_from = got.size();
    while (old_from > 0 && got[old_from - 1] == old_[old_from - 1]) --old_from;
    return old_from <= prefix;
  }

  // The messages that fit a fault of `which` at use `nth`: uses up to what the source alone
  // needs are the source's (the store is not reached before them), the rest the destination's.
  bool before_store(call which, std::uint32_t nth) const {
    return nth <= source_uses_[static_cast<std::size_t>(which)];
  }

  // The one answer the sweep's table gives for `planned`.
  answer expected_answer(const sys::fault& planned) const {
    const std::vector<error_row>* rows = errors_of(planned.which);
    // A close reports EINTR with the descriptor gone and a delayed write error perhaps lost:
    // the store's closes take it as their failure.
    if (planned.error == interruption_error && planned.which != close_call) return converts;
    const std::uint32_t source_uses = source_uses_[static_cast<std::size_t>(planned.which)];
    // A lasting fault that begins before the store and is answered there reaches the store.
    const bool reaches_store = planned.nth > source_uses || planned.times > source_uses - planned.nth + 1;
    for (const error_row& row : rows != nullptr ? *rows : std::vector<error_row>{}) {
      if (row.error != planned.error && !(planned.error == interruption_error && row.error == EIO)) continue;
      if (planned.error == interruption_error) return before_store(planned.which, planned.nth) ? converts : row.in_store;
      const answer before = before_store(planned.which, planned.nth) ? row.before_store : row.in_store;
      return before == converts && reaches_store ? row.in_store : before;
    }
    ADD_FAILURE() << "no answer in the table for " << sys::call_name(planned.which) << " "
                  << error_name(planned.error);
    return converts;
  }

  // What a run says whose messages from the `nth` on (one message, or all where the fault
  // lasts) could not be written.
  static std::string said_without(const sys::fault& planned) {
    const std::string messages[] = {banner, converted};
    std::string said;
    for (std::uint32_t i = 0; i < 2; ++i) {
      const std::uint32_t use = i + 1;
      if (use >= planned.nth && use - planned.nth < planned.times) continue;
      said += messages[i];
    }
    return said;
  }

  // Every check of one run; returns false where it failed.
  bool check(const slot& at, const sys::fault& planned, const outcome& o) {
    const std::string& destination_file = at.destination_path;
    const int failures_before = failures_so_far();
    EXPECT_FALSE(o.hung) << "the run did not end within " << patience_ms << " ms";
#if defined(_WIN32)
    EXPECT_EQ(o.signal, 0) << "the run was ended by exception 0x" << std::hex << o.signal
                           << std::dec << "; it said: " << o.said;
#else
    EXPECT_EQ(o.signal, 0) << "the run was ended by signal " << o.signal << " ("
                           << ::strsignal(o.signal) << "); it said: " << o.said;
#endif
    if (o.hung || o.signal != 0) return false;
    EXPECT_TRUE(o.reported) << "the run exited without returning (status " << o.status << ")";
    // The store is a library of three programs: no way out may keep a descriptor.
    EXPECT_EQ(o.report.descriptors_after, o.report.descriptors_before)
        << "descriptors left open by the run";

    // A message that could not be written is missing, and nothing else changes.
    const bool lost_message = message_call(planned.which) && planned.error != interruption_error;
    const std::string said = from_text_mode(o.said);
    if (lost_message) {
      EXPECT_EQ(o.status, tinctor::status_converted) << "a lost message changed the exit status";
      EXPECT_EQ(said, said_without(planned)) << "other messages than the lost one";
    }
    const std::string said_after = said.compare(0, banner.size(), banner) == 0
                                       ? said.substr(banner.size())
                                       : std::string();
    if (!lost_message) {
      EXPECT_EQ(said.compare(0, banner.size(), banner), 0) << "no banner first: " << said;
    }
    const scenario& s = GetParam();
    const file_facts status = facts_of(destination_file);
    const bool exists = status.exists;
    const std::string got = exists ? read_file(destination_file) : std::string();
    const bool interruption = planned.error == interruption_error;

    if (o.status == tinctor::status_converted) {
      if (!lost_message) {
        EXPECT_EQ(said_after, converted);
      }
      EXPECT_TRUE(exists);
      EXPECT_TRUE(got == expected_) << "success reported, but the destination holds "
                                    << got.size() << " bytes that are not the texels ("
                                    << expected_.size() << " expected)";
      EXPECT_EQ(attributes_of(at, status), expected_attributes(s.kind == destination::created))
          << "converted, but not as the old file was (or as a plain create makes it)";
      if (s.kind != destination::created) {
        EXPECT_TRUE(access_list_of(destination_file) == old_list_) << "another access list";
      }
    } else {
      // An interruption is retried, except by close, where Linux has already released the
      // descriptor and may have lost a delayed write error: reporting a write error is safe.
      EXPECT_FALSE(interruption && planned.which != close_call)
          << "a single interruption was not survived: exit " << o.status << ", said: " << said_after;
      EXPECT_EQ(o.status, tinctor::status_failed) << "said: " << said_after;
      const answer expected = expected_answer(planned);
      EXPECT_NE(expected, converts) << "the store was to answer this fault without failing, but said ["
                                    << said_after << "]";
      if (expected != converts) {
        EXPECT_EQ(said_after, message_of(expected, source_for(at), at.destination_path))
            << "not the one message that fits this call and error";
      }
      if (s.kind == destination::created) {
        EXPECT_FALSE(exists) << "a failed run left a new destination of " << got.size() << " bytes";
      } else {
        const bool kept = got == old_;
        // The whole source is read before an in-place write begins: a fault until then keeps
        // the old content whole.
        const bool in_store = planned.which == close_call || !before_store(planned.which, planned.nth);
        const bool may_be_partial = s.kind == destination::in_place && in_store && partly_written(got);
        EXPECT_TRUE(kept || may_be_partial)
            << "the old destination was not kept: " << got.size() << " bytes, "
            << (got.size() == old_.size() ? "same length" : "other length");
        EXPECT_EQ(attributes_of(at, status), expected_attributes(false))
            << "the old destination's owner, permissions or access list changed";
        EXPECT_EQ(status.id, old_ids_[destination_file]) << "the old destination was replaced by another file";
        EXPECT_TRUE(access_list_of(destination_file) == old_list_) << "another access list";
      }
    }
    if (s.kind == destination::in_place) {
      const file_facts second = facts_of(at.link_path);
      EXPECT_TRUE(second.exists && second.id == status.id && status.links == 2)
          << "the destination's two names no longer name one file";
    }
    if (s.through_link) {
      EXPECT_TRUE(fs::is_symlink(destination_file))
          << "the symbolic link given as the destination is no longer one";
    }
    const bool expect_destination = s.kind != destination::created || o.status == 0;
    EXPECT_EQ(listed(names_in(at.destination_folder())), listed(destination_names(expect_destination)))
        << "stray names in the destination's folder";
    EXPECT_EQ(listed(names_in(root_ / "source")), listed({"pixels.raw"}))
        << "stray names in the source's folder";
    // Where no unnamed file can be had, a scratch in TMPDIR is named and at once unlinked, as
    // tmpfile() does; a name the system then refuses to remove stays there, empty, as it does
    // after tmpfile(). Nowhere else, and never with content.
    bool scratch_clean = true;
    for (const std::string& name : names_in(at.scratch_folder())) {
#if defined(_WIN32)
      (void)name;
      scratch_clean = false;
#else
      std::error_code e;
      const bool refused_removal = planned.which == call::unlinkat && s.without_unnamed_files &&
                                   fs::file_size(at.scratch_folder() / name, e) == 0 && !e;
      scratch_clean = scratch_clean && refused_removal;
#endif
    }
    EXPECT_TRUE(scratch_clean) << "scratch left in TMPDIR: " << listed(names_in(at.scratch_folder()));
    return failures_so_far() == failures_before;
  }

  fs::path root_;
  std::string source_path_;
  std::vector<slot> slots_;
  std::string pixels_;
  std::string expected_;
  std::string old_;
  mode_t created_mode_ = 0644;
  std::string old_list_;
  file_facts old_facts_;
  std::map<std::string, std::uint64_t> old_ids_;  // of each slot's destination
  std::uint32_t source_uses_[call_count] = {};
};

std::string fault_name(const sys::fault& f) {
  std::ostringstream s;
  s << sys::call_name(f.which) << " #" << f.nth << " " << error_name(f.error);
  if (f.times > 1) s << " lasting";
  return s.str();
}

TEST_P(FaultSweep, EveryCallFailsAtEachUseWithEachError) {
  const scenario& s = GetParam();

  // Uses of a run without fault, which must convert.
  const slot& first = slots_.front();
  ASSERT_TRUE(prepare(first));
  const outcome clean = run(first, sys::fault{}, first.destination_path);
  {
    SCOPED_TRACE("run without fault");
    ASSERT_TRUE(check(first, sys::fault{}, clean));
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(clean.report.met, 0);
  }
  // What the source alone uses: a run whose destination is refused by its name alone.
  ASSERT_TRUE(prepare(first));
  const outcome source_only = run(first, sys::fault{}, "");
  ASSERT_TRUE(source_only.reported);
  for (std::size_t i = 0; i < call_count; ++i) source_uses_[i] = source_only.report.uses[i];

  std::size_t combinations = 0;
  std::size_t faults_met = 0;
  std::size_t failed = 0;
  std::string counted;
  std::string source_counted;
  std::string never_met;
  std::set<call> met_for;
  for (std::size_t i = 0; i < call_count; ++i) {
    if (source_uses_[i] == 0) continue;
    source_counted += std::string(source_counted.empty() ? "" : " ") + sys::call_name(call_at(i)) +
                      "=" + std::to_string(source_uses_[i]);
  }
  std::vector<sys::fault> faults;
  for (std::size_t i = 0; i < call_count; ++i) {
    const call which = call_at(i);
    const std::uint32_t uses = clean.report.uses[i];
    if (uses == 0) continue;
    counted += std::string(counted.empty() ? "" : " ") + sys::call_name(which) + "=" +
               std::to_string(uses);
    const std::vector<error_row>* errors = errors_of(which);
    if (errors == nullptr) {
      ADD_FAILURE() << sys::call_name(which) << " is used but has no errors in the table";
      continue;
    }
    std::vector<int> tried;
    for (const error_row& row : *errors) tried.push_back(row.error);
    for (const int interruption : interruptions_of(which)) tried.push_back(interruption);

    std::set<std::uint32_t> nths;
    for (const std::uint32_t n : {1u, 2u, 3u, uses}) {
      if (n > uses || !nths.insert(n).second) continue;
      for (const int error : tried) faults.push_back(sys::fault{which, n, error, 1});
    }
    // A lasting fault, from the first use and from the first the source does not make.
    const std::uint32_t lasting = 1u << 30;
    faults.push_back(sys::fault{which, 1, errors->front().error, lasting});
    const std::uint32_t past_source = source_uses_[i] + 1;
    if (past_source > 1 && past_source <= uses) {
      faults.push_back(sys::fault{which, past_source, errors->front().error, lasting});
    }
  }

  for (std::size_t from = 0; from < faults.size(); from += side_by_side) {
    const std::size_t count = std::min(side_by_side, faults.size() - from);
    std::vector<running> started;
    for (std::size_t k = 0; k < count; ++k) {
      ASSERT_TRUE(prepare(slots_[k]));
      started.push_back(start(slots_[k], faults[from + k], slots_[k].destination_path));
    }
    for (std::size_t k = 0; k < count; ++k) {
      const sys::fault& f = faults[from + k];
      SCOPED_TRACE(std::string(s.name) + ": " + fault_name(f));
      const outcome o = finish_forked(started[k]);
      ++combinations;
      if (o.reported && o.report.met != 0) {
        ++faults_met;
        met_for.insert(f.which);
      }
      if (!check(slots_[k], f, o)) ++failed;
    }
    // A fault that is systematic would otherwise print thousands of times.
    ASSERT_LT(failed, 40u) << "stopping this sweep after 40 failing cases";
  }
  if (!s.own_source) {
    EXPECT_TRUE(read_file(source_path_) == pixels_) << "the source changed";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    if (clean.report.uses[i] > 0 && met_for.count(call_at(i)) == 0) {
      never_met += std::string(" ") + sys::call_name(call_at(i));
    }
  }
  std::printf("[ sweep    ] %s: %zu combinations, %zu faults met, %zu failed\n"
              "[ sweep    ]   uses: %s\n[ sweep    ]   of which before the store: %s\n",
              s.name, combinations, faults_met, failed, counted.c_str(), source_counted.c_str());
  EXPECT_TRUE(never_met.empty()) << "calls counted whose fault was never met (the sweep proves "
                                    "nothing for them):" << never_met;
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultSweep, testing::ValuesIn(scenarios),
                         [](const testing::TestParamInfo<scenario>& p) {
                           return std::string(p.param.name);
                         });

#if !defined(_WIN32)
// Each wrapper called directly on real files, once interrupted: all but close retry and then
// succeed, and a real error is passed on at once, without a retry.
class Wrappers : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tinctor-wrappers-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr) << std::strerror(errno);
    root_ = made;
    folder_ = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    ASSERT_TRUE(write_file(root_ / "file", "abcdef", 0644));
    file_ = ::open((root_ / "file").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file_, 0);
    ASSERT_EQ(::symlink("file", (root_ / "link").c_str()), 0);
  }
  void TearDown() override {
    sys::clear_fault();
    if (file_ >= 0) ::close(file_);
    if (folder_ >= 0) ::close(folder_);
    std::error_code e;
    if (!root_.empty()) fs::remove_all(root_, e);
  }

  struct row {
    call which;
    // Readies what the call needs with plain system calls, which the plan does not see.
    std::function<void()> ready;
    std::function<long()> attempt;
    bool must_succeed;
  };

  std::vector<row> rows() {
    char* buffer = buffer_;
    struct stat* status = &status_;
    const int f = file_;
    const int d = folder_;
    const fs::path root = root_;
    const auto make = [root](const char* name) { write_file(root / name, "x", 0644); };
    const auto remove = [root](const char* name) {
      std::error_code e;
      fs::remove(root / name, e);
    };
    bool xattrs = false;
#if defined(__linux__)
    xattrs = ::fsetxattr(f, "user.tinctor-probe", "1", 1, 0) == 0;
#endif
    const auto set_attribute = [f] {
#if defined(__linux__)
      ::fsetxattr(f, "user.tinctor", "v", 1, 0);
#else
      (void)f;
#endif
    };
#if defined(__linux__)
    const bool linux_system = true;
#else
    const bool linux_system = false;
#endif
    return {
        {call::open, [] {}, [d] {
           const int opened = sys::open_at(d, "file", O_RDONLY | O_CLOEXEC);
           if (opened >= 0) ::close(opened);
           return static_cast<long>(opened);
         }, true},
        {call::read, [f] { ::lseek(f, 0, SEEK_SET); },
         [f, buffer] { return static_cast<long>(sys::read(f, buffer, 3)); }, true},
        {call::pread, [] {}, [f, buffer] { return static_cast<long>(sys::pread(f, buffer, 3, 1)); },
         true},
        {call::write, [] {}, [f] { return static_cast<long>(sys::write(f, "xyz", 3)); }, true},
        {call::pwrite, [] {}, [f] { return static_cast<long>(sys::pwrite(f, "xyz", 3, 2)); }, true},
        {call::lseek, [] {}, [f] { return static_cast<long>(sys::lseek(f, 0, SEEK_SET)); }, true},
        {call::fstat, [] {}, [f, status] { return static_cast<long>(sys::fstat(f, status)); }, true},
        {call::fstatat, [] {},
         [d, status] {
           return static_cast<long>(sys::fstat_at(d, "link", status, AT_SYMLINK_NOFOLLOW));
         }, true},
        {call::statx, [] {},
         [d] {
           std::uint64_t flags = 0;
           return static_cast<long>(sys::attribute_flags(d, &flags));
         }, linux_system},
        {call::faccessat, [] {},
         [d] { return static_cast<long>(sys::access_at(d, "file", R_OK, AT_EACCESS)); }, true},
        {call::readlinkat, [] {},
         [d, buffer] { return static_cast<long>(sys::readlink_at(d, "link", buffer, sizeof buffer_)); },
         true},
        {call::renameat, [make] { make("from"); },
         [d] { return static_cast<long>(sys::rename_at(d, "from", d, "to")); }, true},
        {call::linkat, [remove] { remove("second"); },
         [d] { return static_cast<long>(sys::link_at(d, "file", d, "second", 0)); }, true},
        {call::unlinkat, [make] { make("doomed"); },
         [d] { return static_cast<long>(sys::unlink_at(d, "doomed", 0)); }, true},
        {call::fchmod, [] {}, [f] { return static_cast<long>(sys::fchmod(f, 0600)); }, true},
        {call::fchown, [] {},
         [f] { return static_cast<long>(sys::fchown(f, ::geteuid(), ::getegid())); }, true},
        {call::fgetxattr, set_attribute,
         [f, buffer] {
           return static_cast<long>(sys::fgetxattr(f, "user.tinctor", buffer, sizeof buffer_));
         },
         xattrs},
        {call::fsetxattr, [] {},
         [f] { return static_cast<long>(sys::fsetxattr(f, "user.tinctor", "w", 1, 0)); }, xattrs},
        {call::fremovexattr, set_attribute,
         [f] { return static_cast<long>(sys::fremovexattr(f, "user.tinctor")); }, xattrs},
        {call::flock, [] {},
         [f] {
           const int locked = sys::flock(f, LOCK_EX);
           ::flock(f, LOCK_UN);
           return static_cast<long>(locked);
         }, true},
        {call::fallocate, [] {}, [f] { return static_cast<long>(sys::fallocate(f, 0, 0, 4096)); },
         linux_system},
        {call::ftruncate, [] {}, [f] { return static_cast<long>(sys::ftruncate(f, 2)); }, true},
        {call::fcntl, [] {}, [f] { return static_cast<long>(sys::fcntl(f, F_GETFL)); }, true},
        {call::fpathconf, [] {}, [d] { return sys::fpathconf(d, _PC_NAME_MAX); }, true},
        {call::fstatfs, [] {},
         [d] {
           long type = 0;
           return static_cast<long>(sys::file_system_type(d, &type));
         }, true},
        {call::lgetxattr, set_attribute,
         [root, buffer] {
           return static_cast<long>(
               sys::lgetxattr((root / "file").c_str(), "user.tinctor", buffer, sizeof buffer_));
         }, xattrs},
        {call::sigaction, [] {},
         [] {
           struct sigaction previous {};
           return static_cast<long>(sys::sigaction(SIGUSR1, nullptr, &previous));
         }, true},
        {call::sigprocmask, [] {},
         [] {
           sigset_t previous;
           return static_cast<long>(sys::sigprocmask(SIG_BLOCK, nullptr, &previous));
         }, true},
        // One line break in the test's own output each time.
        {call::output, [] {}, [] { return static_cast<long>(sys::output("\n", 1)); }, true},
        {call::eventfd, [] {},
         [] {
           const int placeholder = sys::unopenable_placeholder();
           if (placeholder >= 0) ::close(placeholder);
           return static_cast<long>(placeholder);
         }, linux_system},
        {call::getrandom, [] {},
         [buffer] { return static_cast<long>(sys::random_bytes(buffer, 16)); }, true},
        {call::flistxattr, set_attribute,
         [f, buffer] { return static_cast<long>(sys::flistxattr(f, buffer, sizeof buffer_)); }, xattrs},
        {call::llistxattr, set_attribute,
         [root, buffer] {
           return static_cast<long>(sys::llistxattr((root / "file").c_str(), buffer, sizeof buffer_));
         }, xattrs},
    };
  }

  fs::path root_;
  int folder_ = -1;
  int file_ = -1;
  char buffer_[64] = {};
  struct stat status_ {};
};

TEST_F(Wrappers, EveryCallButCloseRetriesAnInterruptionAndPassesOnOtherErrors) {
  std::vector<row> table = rows();
  std::set<call> covered = {call::close, call::allocate};
  for (const row& r : table) {
    covered.insert(r.which);
    SCOPED_TRACE(sys::call_name(r.which));

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, EINTR, 1});
    errno = 0;
    const long interrupted = r.attempt();
    const int interrupted_error = errno;
    const std::uint32_t interrupted_uses = sys::uses(r.which);
    const bool interrupted_met = sys::fault_met();
    sys::clear_fault();
    EXPECT_TRUE(interrupted_met);
    EXPECT_EQ(interrupted_uses, 2u) << "an interruption was not tried again exactly once";
    if (r.must_succeed) {
      EXPECT_GE(interrupted, 0) << "failed after the interruption: " << std::strerror(interrupted_error);
    } else if (interrupted < 0) {
      EXPECT_NE(interrupted_error, EINTR) << "the interruption reached the caller";
    }

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, EIO, 1});
    errno = 0;
    const long failed = r.attempt();
    const int failed_error = errno;
    const std::uint32_t failed_uses = sys::uses(r.which);
    sys::clear_fault();
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(failed_error, EIO) << "the planned error was not passed on";
    EXPECT_EQ(failed_uses, 1u) << "a real error was tried again";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    EXPECT_TRUE(covered.count(call_at(i)) == 1)
        << sys::call_name(call_at(i)) << " has a wrapper that this test does not try";
  }
}

TEST_F(Wrappers, CloseIsNotRetriedAndReleasesTheDescriptor) {
  const int descriptor = ::open((root_ / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  sys::plan_fault(sys::fault{call::close, 1, EINTR, 1});
  const int closed = sys::close(descriptor);
  const int error = errno;
  const std::uint32_t uses = sys::uses(call::close);
  sys::clear_fault();
  EXPECT_EQ(closed, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(uses, 1u) << "close was tried again after an interruption";
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the descriptor is still open";
  EXPECT_EQ(errno, EBADF);
}

#else
// Each Windows wrapper called directly on real files: a planned error fails the call once, is
// the last error the caller sees and is not tried again; a partial transfer moves half and is
// a success; without a plan the call does what the system does.
class Wrappers : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tinctor-wrappers-" + std::to_string(GetCurrentProcessId()));
    std::error_code e;
    fs::remove_all(root_, e);
    ASSERT_TRUE(fs::create_directories(root_));
    ASSERT_TRUE(write_file(root_ / "file", "abcdef", 0644));
    file_ = CreateFileW((root_ / "file").c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    sys::clear_fault();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    std::error_code e;
    fs::remove_all(root_, e);
  }

  struct row {
    call which;
    std::function<void()> ready;  // with plain Win32 calls, which the plan does not see
    std::function<bool()> attempt;
  };

  std::vector<row> rows() {
    const HANDLE f = file_;
    const fs::path root = root_;
    const auto path = [root](const char* name) { return (root / name).wstring(); };
    const auto make = [root](const char* name) { write_file(root / name, "x", 0644); };
    const auto rewind = [f] { SetFilePointer(f, 0, nullptr, FILE_BEGIN); };
    return {
        {call::CommandLineToArgvW, [] {}, [] {
           int count = 0;
           wchar_t** const split = sys::command_line_arguments(L"tool \"a b\" c", &count);
           if (split == nullptr) return false;
           const bool right = count == 3 && std::wcscmp(split[1], L"a b") == 0;
           sys::free_arguments(split);
           return right;
         }},
        {call::CreateFileW, [] {}, [path] {
           const HANDLE h = sys::create_file(path("file").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
           if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
           return h != INVALID_HANDLE_VALUE;
         }},
        {call::CloseHandle, [] {}, [path] {
           const HANDLE h = CreateFileW(path("file").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
           const bool closed = sys::close_handle(h);
           const DWORD error = GetLastError();
           // Gone whatever the close answered, as a failing POSIX close's descriptor is.
           DWORD flags = 0;
           EXPECT_FALSE(GetHandleInformation(h, &flags)) << "the handle is still open";
           SetLastError(error);
           return closed;
         }},
        {call::ReadFile, rewind, [f] {
           char data[4];
           DWORD got = 0;
           return sys::read_file(f, data, 4, &got, nullptr) && got == 4;
         }},
        {call::WriteFile, rewind, [f] {
           DWORD written = 0;
           return sys::write_file(f, "wxyz", 4, &written) && written == 4;
         }},
        {call::output, rewind, [f] {
           DWORD written = 0;
           return sys::write_message(f, "wxyz", 4, &written) && written == 4;
         }},
        {call::GetFileType, [] {}, [f] { return sys::file_type(f) == FILE_TYPE_DISK; }},
        {call::GetFileInformationByHandle, [] {}, [f] {
           BY_HANDLE_FILE_INFORMATION information{};
           return sys::file_information(f, &information);
         }},
        {call::GetFileSizeEx, [] {}, [f] {
           LARGE_INTEGER size{};
           return sys::file_size(f, &size) && size.QuadPart == 6;
         }},
        {call::SetFilePointerEx, [] {}, [f] {
           LARGE_INTEGER to{};
           to.QuadPart = 2;
           return sys::set_file_pointer(f, to, nullptr, FILE_BEGIN);
         }},
        {call::SetEndOfFile, [] {}, [f] { return sys::set_end_of_file(f); }},
        {call::SetFileInformationByHandle, [] {}, [path] {
           // The deletion mark, cleared: wine has no room reservation (FileAllocationInfo).
           const HANDLE h = CreateFileW(path("file").c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
           FILE_DISPOSITION_INFO disposition{};
           disposition.DeleteFile = FALSE;
           const bool set = sys::set_file_information(h, FileDispositionInfo, &disposition, sizeof disposition);
           const DWORD error = GetLastError();
           CloseHandle(h);
           SetLastError(error);
           return set;
         }},
        {call::LockFileEx, [] {}, [f] {
           OVERLAPPED whole{};
           const bool locked = sys::lock_file(f, &whole);
           const DWORD error = GetLastError();
           if (locked) UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &whole);
           SetLastError(error);
           return locked;
         }},
        {call::UnlockFileEx, [f] {
           OVERLAPPED whole{};
           LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
         }, [f] {
           OVERLAPPED whole{};
           const bool unlocked = sys::unlock_file(f, &whole);
           const DWORD error = GetLastError();
           UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &whole);
           SetLastError(error);
           return unlocked;
         }},
        {call::ReplaceFileW, [make] { make("replaced"), make("replacement"); }, [path] {
           return sys::replace_file(path("replaced").c_str(), path("replacement").c_str());
         }},
        {call::MoveFileExW, [make] { make("from"); }, [path] {
           return sys::move_file(path("from").c_str(), path("to").c_str(), MOVEFILE_REPLACE_EXISTING);
         }},
        {call::DeleteFileW, [make] { make("doomed"); }, [path] { return sys::delete_file(path("doomed").c_str()); }},
        {call::GetTempPathW, [] {}, [] {
           wchar_t folder[MAX_PATH + 1];
           return sys::temp_path(MAX_PATH + 1, folder) > 0;
         }},
        {call::GetTempFileNameW, [] {}, [path] {
           wchar_t name[MAX_PATH + 1];
           const bool made = sys::temp_file_name(path("").c_str(), L"tin", name) != 0;
           const DWORD error = GetLastError();
           if (made) DeleteFileW(name);
           SetLastError(error);
           return made;
         }},
        {call::GetStdHandle, [] {}, [] {
           const HANDLE h = sys::standard_handle(STD_ERROR_HANDLE);
           return h != INVALID_HANDLE_VALUE;
         }},
        {call::rand_s, [] {}, [] {
           unsigned int value = 0;
           return sys::random_value(&value);
         }},
        {call::signal, [] {}, [] { return sys::signal(SIGINT, SIG_DFL); }},
    };
  }

  fs::path root_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(Wrappers, EveryCallPassesOnItsPlannedErrorOnce) {
  std::set<call> covered = {call::allocate};
  for (const row& r : rows()) {
    covered.insert(r.which);
    SCOPED_TRACE(sys::call_name(r.which));
    r.ready();
    EXPECT_TRUE(r.attempt()) << "failed without a fault: error " << GetLastError();

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, ERROR_CRC, 1});
    SetLastError(NO_ERROR);
    const bool failed = !r.attempt();
    const DWORD error = GetLastError();
    const std::uint32_t uses = sys::uses(r.which);
    sys::clear_fault();
    EXPECT_TRUE(failed) << "the planned failure did not fail the call";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CRC)) << "the planned error was not passed on";
    EXPECT_EQ(uses, 1u) << "a failed call was tried again";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    EXPECT_TRUE(covered.count(call_at(i)) == 1)
        << sys::call_name(call_at(i)) << " has a wrapper that this test does not try";
  }
}

TEST_F(Wrappers, APartialTransferMovesHalfAndSucceeds) {
  for (const call which : {call::ReadFile, call::WriteFile, call::output}) {
    SCOPED_TRACE(sys::call_name(which));
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    sys::plan_fault(sys::fault{which, 1, sys::partial_transfer, 1});
    char data[6] = {'u', 'v', 'w', 'x', 'y', 'z'};
    DWORD moved = 0;
    const bool done = which == call::ReadFile ? sys::read_file(file_, data, 6, &moved, nullptr)
                      : which == call::WriteFile ? sys::write_file(file_, data, 6, &moved)
                                                 : sys::write_message(file_, data, 6, &moved);
    const bool met = sys::fault_met();
    sys::clear_fault();
    EXPECT_TRUE(met);
    EXPECT_TRUE(done);
    EXPECT_EQ(moved, 3u);
    if (which == call::ReadFile) {
      EXPECT_EQ(std::string(data, 3), "abc");
    }
  }
  EXPECT_EQ(read_file(root_ / "file"), "uvwdef") << "the writes did not move their first halves";
}
#endif

TEST(AllocationFault, FailsTheUseItNamesAndNoOther) {
  sys::plan_fault(sys::fault{call::allocate, 2, ENOMEM, 1});
  void* first = sys::allocate(16);
  void* second = sys::allocate(16);
  void* third = sys::allocate(16);
  EXPECT_TRUE(sys::fault_met());
  sys::clear_fault();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  sys::release(first);
  sys::release(third);
}

}  // namespace

#if defined(_WIN32)
// A run in a child is this program started again with child_flag.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], child_flag) == 0) return run_child(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
#endif
