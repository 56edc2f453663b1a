// The one door through which the file layer reaches the system (POSIX side). Every call of the
// store and file layer goes through a wrapper here, and each wrapper first asks the fault plan
// whether this use of the call is to fail: tests make the n-th use of any call fail with a
// chosen error, as SQLite's I/O-error loops do, and count how often a run uses each call.
//
// Interrupted calls (EINTR, which some file systems return for any call) are retried here, for
// every call but close: Linux has released the descriptor when close reports EINTR,
// so a retry could close a descriptor that another open has since been given.
#ifndef TINCTOR_STORE_SYSTEM_CALLS_HPP
#define TINCTOR_STORE_SYSTEM_CALLS_HPP

#include <cstddef>
#include <cstdint>

namespace tinctor::sys {

// Every call a test can make fail. Add an entry here with each new wrapper, before `count`.
enum class call : unsigned char {
  open,        // openat, including O_TMPFILE
  close,
  read,
  pread,
  write,
  pwrite,
  lseek,
  fstat,
  fstatat,
  statx,
  faccessat,
  readlinkat,
  renameat,
  linkat,
  unlinkat,
  fchmod,
  fchown,
  fgetxattr,
  fsetxattr,
  fremovexattr,
  flock,
  fallocate,
  ftruncate,
  fcntl,
  fpathconf,
  allocate,  // memory the store or the run obtains
  fstatfs,
  lgetxattr,
  sigaction,
  sigprocmask,
  count
};

// A short name for messages and test names ("open", "allocate").
const char* call_name(call which);

// The n-th use (counting from 1) of `which`, counted from the last reset, fails with `error`.
// Zero for `nth` means no fault. `times` consecutive uses fail from there (EINTR tests use 1,
// to show a single interruption is survived; a lasting fault uses a large number).
struct fault {
  call which = call::count;
  std::uint32_t nth = 0;
  int error = 0;
  std::uint32_t times = 1;
};

// Sets the plan and clears every count. Not for use while a signal handler may run.
void plan_fault(const fault& f);
// No fault, every count cleared.
void clear_fault();
// How often `which` was asked for since the plan was last set or cleared.
std::uint32_t uses(call which);
// Whether a planned fault was met (a sweep that never reaches the call proves nothing).
bool fault_met();

// True where this use of `which` is to fail: errno then holds the planned error. Every wrapper
// calls it first; a wrapper written elsewhere must do the same.
bool injected(call which);

}  // namespace tinctor::sys

#if !defined(_WIN32)
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace tinctor::sys {

int open_at(int folder, const char* path, int flags, mode_t mode = 0);
int close(int descriptor);
ssize_t read(int descriptor, void* data, std::size_t size);
ssize_t pread(int descriptor, void* data, std::size_t size, off_t offset);
ssize_t write(int descriptor, const void* data, std::size_t size);
ssize_t pwrite(int descriptor, const void* data, std::size_t size, off_t offset);
off_t lseek(int descriptor, off_t offset, int whence);
int fstat(int descriptor, struct stat* status);
int fstat_at(int folder, const char* path, struct stat* status, int flags);
// The append-only and immutable flags, where the system tells them: 0 with `flags` set (as
// STATX_ATTR_* bits, masked by what the system reported), or -1 with errno (ENOSYS where the
// system has no such query).
int attribute_flags(int descriptor, std::uint64_t* flags);
int access_at(int folder, const char* path, int mode, int flags);
ssize_t readlink_at(int folder, const char* path, char* text, std::size_t size);
int rename_at(int from_folder, const char* from, int to_folder, const char* to);
int link_at(int from_folder, const char* from, int to_folder, const char* to, int flags);
int unlink_at(int folder, const char* path, int flags);
int fchmod(int descriptor, mode_t mode);
int fchown(int descriptor, uid_t owner, gid_t group);
ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size);
int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags);
int fremovexattr(int descriptor, const char* name);
int flock(int descriptor, int operation);
int fallocate(int descriptor, int mode, off_t offset, off_t length);
int ftruncate(int descriptor, off_t length);
int fcntl(int descriptor, int command, int argument = 0);
long fpathconf(int descriptor, int name);
// The file system's type (f_type of statfs), or -1 with errno.
int file_system_type(int descriptor, long* type);
ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size);
int sigaction(int signal_number, const struct sigaction* action, struct sigaction* previous);
int sigprocmask(int how, const sigset_t* set, sigset_t* previous);
// Calls that cannot fail, here so that the file layer reaches the system through one door.
pid_t process_id();
uid_t effective_user();
mode_t creation_mask();  // the umask, left as it is
// The largest file this process may write (RLIMIT_FSIZE), UINT64_MAX for none.
std::uint64_t file_size_limit();
// For a signal handler: no counts, no fault plan, nothing but the system call.
void unlink_at_from_handler(int folder, const char* path);
void end_by_signal_from_handler(int signal_number);

}  // namespace tinctor::sys
#endif

namespace tinctor::sys {
// Memory from the heap, or nullptr (errno ENOMEM) when it cannot be had; released by release().
void* allocate(std::size_t size);
void release(void* block);
}  // namespace tinctor::sys

#endif
