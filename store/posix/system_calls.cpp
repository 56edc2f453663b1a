// The POSIX wrappers of the seam: each asks the fault plan first, and all but close's retry an
// interrupted call.
#include <fcntl.h>
#include <stdio.h>  // renameat
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
#include <stdlib.h>  // arc4random_buf
#define TINCTOR_HAS_ARC4RANDOM 1
#endif

#include <cerrno>

#include "store/posix/system_calls.hpp"

namespace tinctor::sys {

namespace {

// Runs `attempt` again while it is interrupted. Every wrapper but close's goes through here, so
// that the retry, and the fault plan, are in one place.
template <call which, typename Attempt>
auto retried(Attempt attempt) -> decltype(attempt()) {
  for (;;) {
    // The plan is asked before each attempt, retries included, and speaks through errno: EINTR
    // means go round again, 0 means a planned result, anything else is the error that the caller
    // finds beside -1.
    if (injected(which)) {
      // A planned interruption is survived as a real one is.
      if (errno == EINTR) continue;
      // The system call is not made here; the planned value stands in for its result. A planned 3
      // for a write of 10 bytes makes write_file() go on with the remaining 7.
      if (errno == 0) return static_cast<decltype(attempt())>(injected_value());
      return -1;
    }
    const auto result = attempt();
    // errno means something only after a negative result, so the result is tested first; a stale
    // EINTR beside a success must not repeat the call.
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace

int open_at(int folder, const char* path, int flags, mode_t mode) {
  return retried<call::open>([&] { return ::openat(folder, path, flags, mode); });
}

// Not retried: Linux releases the descriptor even when close is interrupted, and a second close
// could hit a number that has been given out again meanwhile.
int close(int descriptor) {
  if (injected(call::close)) {
    // As a failing close does, the descriptor is gone all the same.
    const int error = errno;
    ::close(descriptor);
    // The real close may change errno, so the planned error is put back for the caller.
    errno = error;
    return -1;
  }
  return ::close(descriptor);
}

ssize_t read(int descriptor, void* data, std::size_t size) {
  // The leading :: is essential here and in the other wrappers that share a system call's name:
  // without it the wrapper would call itself.
  return retried<call::read>([&] { return ::read(descriptor, data, size); });
}

ssize_t pread(int descriptor, void* data, std::size_t size, off_t offset) {
  return retried<call::pread>([&] { return ::pread(descriptor, data, size, offset); });
}

ssize_t write(int descriptor, const void* data, std::size_t size) {
  return retried<call::write>([&] { return ::write(descriptor, data, size); });
}

ssize_t pwrite(int descriptor, const void* data, std::size_t size, off_t offset) {
  return retried<call::pwrite>([&] { return ::pwrite(descriptor, data, size, offset); });
}

off_t lseek(int descriptor, off_t offset, int whence) {
  return retried<call::lseek>([&] { return ::lseek(descriptor, offset, whence); });
}

int fstat(int descriptor, struct stat* status) {
  return retried<call::fstat>([&] { return ::fstat(descriptor, status); });
}

int fstat_at(int folder, const char* path, struct stat* status, int flags) {
  return retried<call::fstatat>([&] { return ::fstatat(folder, path, status, flags); });
}

int attribute_flags(int folder, const char* name, std::uint64_t* flags, std::uint64_t* known) {
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
  return retried<call::statx>([&] {
    struct statx status {};
    const int how = name[0] == '\0' ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
    const int result = ::statx(folder, name, how, STATX_BASIC_STATS, &status);
    if (result == 0) {
      *flags = status.stx_attributes & status.stx_attributes_mask;
      *known = status.stx_attributes_mask;
    }
    return result;
  });
#else
  (void)folder;
  (void)name;
  (void)flags;
  (void)known;
  if (injected(call::statx)) return -1;
  errno = ENOSYS;
  return -1;
#endif
}

int access_at(int folder, const char* path, int mode, int flags) {
  return retried<call::faccessat>([&] { return ::faccessat(folder, path, mode, flags); });
}

// The text gets no terminating zero, and a result equal to `size` may be a cut one; this is why
// read_link() accepts only a length below its buffer's room.
ssize_t readlink_at(int folder, const char* path, char* text, std::size_t size) {
  return retried<call::readlinkat>([&] { return ::readlinkat(folder, path, text, size); });
}

int rename_at(int from_folder, const char* from, int to_folder, const char* to) {
  return retried<call::renameat>([&] { return ::renameat(from_folder, from, to_folder, to); });
}

int link_at(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  return retried<call::linkat>([&] { return ::linkat(from_folder, from, to_folder, to, flags); });
}

int unlink_at(int folder, const char* path, int flags) {
  return retried<call::unlinkat>([&] { return ::unlinkat(folder, path, flags); });
}

int fchmod(int descriptor, mode_t mode) {
  return retried<call::fchmod>([&] { return ::fchmod(descriptor, mode); });
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so a mode that holds them has
// to be given afterwards.
int fchown(int descriptor, uid_t owner, gid_t group) {
  return retried<call::fchown>([&] { return ::fchown(descriptor, owner, group); });
}

// A `size` of 0 asks for the value's length without copying it. The value can grow before the
// second call, which then fails with ERANGE.
ssize_t fgetxattr(int descriptor, const char* name, void* value, std::size_t size) {
#if defined(__linux__)
  return retried<call::fgetxattr>([&] { return ::fgetxattr(descriptor, name, value, size); });
#else
  (void)descriptor, (void)name, (void)value, (void)size;
  if (injected(call::fgetxattr)) return -1;
  errno = ENOTSUP;
  return -1;
#endif
}

int fsetxattr(int descriptor, const char* name, const void* value, std::size_t size, int flags) {
#if defined(__linux__)
  return retried<call::fsetxattr>(
      [&] { return ::fsetxattr(descriptor, name, value, size, flags); });
#else
  (void)descriptor, (void)name, (void)value, (void)size, (void)flags;
  if (injected(call::fsetxattr)) return -1;
  // ENOTSUP is one of the errors that failure_of_attribute() turns into a refusal rather than a
  // failure.
  errno = ENOTSUP;
  return -1;
#endif
}

int fremovexattr(int descriptor, const char* name) {
#if defined(__linux__)
  return retried<call::fremovexattr>([&] { return ::fremovexattr(descriptor, name); });
#else
  (void)descriptor, (void)name;
  if (injected(call::fremovexattr)) return -1;
  errno = ENOTSUP;
  return -1;
#endif
}

// A signal during a blocking wait for the lock does not end the wait, since the call is made
// again; with LOCK_NB it returns at once with EWOULDBLOCK.
int flock(int descriptor, int operation) {
  return retried<call::flock>([&] { return ::flock(descriptor, operation); });
}

int fallocate(int descriptor, int mode, off_t offset, off_t length) {
#if defined(__linux__)
  return retried<call::fallocate>([&] { return ::fallocate(descriptor, mode, offset, length); });
#else
  (void)descriptor, (void)mode, (void)offset, (void)length;
  if (injected(call::fallocate)) return -1;
  // is_not_offered() recognises this value, so a system without the call looks like a file system
  // that cannot reserve room.
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int ftruncate(int descriptor, off_t length) {
  return retried<call::ftruncate>([&] { return ::ftruncate(descriptor, length); });
}

int fcntl(int descriptor, int command, int argument) {
  return retried<call::fcntl>([&] { return ::fcntl(descriptor, command, argument); });
}

long fpathconf(int descriptor, int name) {
  // -1 with errno unchanged means "no limit", so errno is cleared first.
  return retried<call::fpathconf>([&] {
    // Cleared inside the attempt, after the plan has used errno and anew for each retry. With no
    // limit the result is -1 and errno 0, which retried() passes on because 0 is not EINTR.
    errno = 0;
    return ::fpathconf(descriptor, name);
  });
}

int file_system_type(int descriptor, long* type) {
#if defined(__linux__)
  return retried<call::fstatfs>([&] {
    struct statfs status {};
    const int result = ::fstatfs(descriptor, &status);
    if (result == 0) *type = static_cast<long>(status.f_type);
    return result;
  });
#else
  // Elsewhere no type number that the layer looks for: 0 stands for "some other system".
  return retried<call::fstatfs>([&] {
    struct statvfs status {};
    // Asked only for its success or failure, so that a bad descriptor is still reported here as it
    // is on Linux.
    const int result = ::fstatvfs(descriptor, &status);
    if (result == 0) *type = 0;
    return result;
  });
#endif
}

ssize_t lgetxattr(const char* path, const char* name, void* value, std::size_t size) {
#if defined(__linux__)
  return retried<call::lgetxattr>([&] { return ::lgetxattr(path, name, value, size); });
#else
  (void)path, (void)name, (void)value, (void)size;
  if (injected(call::lgetxattr)) return -1;
  errno = ENOTSUP;
  return -1;
#endif
}

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* previous) {
  return retried<call::sigaction>([&] { return ::sigaction(signal_number, action, previous); });
}

int sigprocmask(int how, const sigset_t* set, sigset_t* previous) {
  return retried<call::sigprocmask>([&] { return ::sigprocmask(how, set, previous); });
}

// Returns 0 only when all bytes are out, and -1 otherwise without saying how many went. It has its
// own entry in the fault plan, so faults on standard output can be planned apart from those on
// files.
int output(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = retried<call::output>([&] { return ::write(STDOUT_FILENO, bytes, size); });
    if (written < 0) return -1;
    if (written == 0) {
      // A write of nothing leaves errno unset, so the caller is given a definite error.
      errno = EIO;
      return -1;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int unopenable_placeholder() {
#if defined(__linux__)
  return retried<call::eventfd>([&] { return ::eventfd(0, 0); });
#else
  if (injected(call::eventfd)) return -1;
  errno = ENOSYS;
  return -1;
#endif
}

int random_bytes(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
#if defined(__linux__)
  // One call may give fewer bytes than asked, so `bytes` and `size` move on together. If 32 are
  // wanted and 20 come, the next turn asks for 12.
  while (size > 0) {
    const ssize_t got = retried<call::getrandom>([&] { return ::getrandom(bytes, size, 0); });
    // Only a missing call leads on to the device; another error ends the draw.
    if (got < 0 && errno != ENOSYS) return -1;
    if (got < 0) break;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  if (size == 0) return 0;
  // A kernel (or a sandbox) without the call: its device.
  const int device = open_at(AT_FDCWD, "/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (device < 0) return -1;
  while (size > 0) {
    const ssize_t got = read(device, bytes, size);
    // The loop also stops at an error or an early end, so that the device is closed on both ways
    // out; a `size` still above 0 then tells that the draw failed.
    if (got <= 0) break;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  close(device);
  return size == 0 ? 0 : -1;
#elif defined(TINCTOR_HAS_ARC4RANDOM)
  if (injected(call::getrandom)) return -1;
  ::arc4random_buf(bytes, size);
  return 0;
#else
  (void)bytes, (void)size;
  if (injected(call::getrandom)) return -1;
  errno = ENOSYS;
  return -1;
#endif
}

// The names come one after another, each ended by a zero byte; a `size` of 0 asks only for the
// length of the whole list.
ssize_t flistxattr(int descriptor, char* names, std::size_t size) {
#if defined(__linux__)
  return retried<call::flistxattr>([&] { return ::flistxattr(descriptor, names, size); });
#else
  (void)descriptor, (void)names, (void)size;
  if (injected(call::flistxattr)) return -1;
  errno = ENOTSUP;
  return -1;
#endif
}

// Unlike the descriptor form, this takes a path, and a symbolic link at its end is itself
// examined, not its target.
ssize_t llistxattr(const char* path, char* names, std::size_t size) {
#if defined(__linux__)
  return retried<call::llistxattr>([&] { return ::llistxattr(path, names, size); });
#else
  (void)path, (void)names, (void)size;
  if (injected(call::llistxattr)) return -1;
  errno = ENOTSUP;
  return -1;
#endif
}

// Goes round the fault plan because getpid cannot fail; the signal handler uses it too.
pid_t process_id() { return ::getpid(); }

uid_t effective_user() { return ::geteuid(); }

mode_t creation_mask() {
  // The mask can be read only by setting another, so it is 0 until the next call restores it;
  // nothing that creates a file may come between the two.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// No limit, and a limit that cannot be read, both give the largest value, so a size can be
// compared with the result without a special case.
std::uint64_t file_size_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Calls the system directly, without plan or retry, because a handler may use only
// async-signal-safe calls. The result is dropped: the run is ending anyway.
void unlink_at_from_handler(int folder, const char* path) { ::unlinkat(folder, path, 0); }

// Relies on handle() installing its action without SA_NODEFER, which keeps the signal blocked
// until the handler returns. The temporary must be removed before this call.
void end_by_signal_from_handler(int signal_number) {
  // The same signal with its default action, so the parent sees what happened. It is blocked
  // while the handler runs and arrives as soon as the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace tinctor::sys
