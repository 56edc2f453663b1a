// The POSIX wrappers of the seam (store/system_calls.hpp), one per call of system_calls.def.
#ifndef TINCTOR_STORE_POSIX_SYSTEM_CALLS_HPP
#define TINCTOR_STORE_POSIX_SYSTEM_CALLS_HPP

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "store/system_calls.hpp"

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
// The attribute flags of `name` in `folder` (of the folder itself where `name` is empty; a link
// is not followed), where the system tells them: 0 with `flags` set (as STATX_ATTR_* bits,
// masked by what the system reported) and `known` the bits it reported, or -1 with errno
// (ENOSYS where the system has no such query).
int attribute_flags(int folder, const char* name, std::uint64_t* flags, std::uint64_t* known);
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
// All of `size` bytes of a message to standard output: 0, or -1 with errno.
int output(const void* data, std::size_t size);
// A descriptor nothing can open again by name (an eventfd: /proc/self/fd/N of it gives ENXIO),
// at the lowest free number, or -1 with errno (ENOSYS where the system has none).
int unopenable_placeholder();
// `size` bytes that nobody can foresee: 0, or -1 with errno.
int random_bytes(void* data, std::size_t size);
ssize_t flistxattr(int descriptor, char* names, std::size_t size);
ssize_t llistxattr(const char* path, char* names, std::size_t size);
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
