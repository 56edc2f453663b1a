#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/file_system.hpp"

namespace tinctor {

int (*close_pending_descriptor)(int descriptor) = ::close;

namespace {

// At most one temporary per process; a signal handler needs its place without locks.
char temporary_name[NAME_MAX + 1];
volatile sig_atomic_t temporary_folder = -1;
volatile sig_atomic_t temporary_exists = 0;

// Every signal that a process can catch and whose default is to end it.
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

extern "C" void remove_temporary_and_end(int signal_number, siginfo_t* info, void*) {
  // A write to a pipe whose reader has gone: that write fails with EPIPE and is reported.
  if (signal_number == SIGPIPE && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == getpid()) {
    return;
  }
  if (temporary_exists != 0) unlinkat(temporary_folder, temporary_name, 0);
  // End of the same signal, so the parent sees what happened. It is blocked while this
  // handler runs and arrives as soon as the handler returns.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Keeps every signal out while the temporary and its recorded name change together.
class signals_held {
 public:
  signals_held() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &saved_);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t saved_;
};

// Installs the handler for one signal, unless the caller set it to be ignored (as nohup does
// for HUP): such a signal stays ignored.
void handle(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = remove_temporary_and_end;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One call for most signals: the previous action is put back only where it was "ignore".
  struct sigaction previous {};
  if (sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sigaction(signal_number, &previous, nullptr);
  }
}

void handle_ending_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Held meanwhile, so that an ignored signal arriving between the two calls of handle() is
  // dropped as ignored.
  const signals_held held;
  for (const int s : ending_signals) handle(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) handle(s);
#endif
}

// NAME.tinctor-PID-TAG, with NAME cut short where the whole would pass the longest name the
// folder takes.
void make_name(const destination_place& place, unsigned attempt) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long tag = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(attempt) * 2654435761ul);
  char suffix[64];
  const int suffix_length = std::snprintf(suffix, sizeof suffix, ".tinctor-%ld-%lx",
                                          static_cast<long>(getpid()), tag);
  long longest = fpathconf(place.folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  std::size_t kept = place.name.size();
  const std::size_t room = static_cast<std::size_t>(longest) - static_cast<std::size_t>(suffix_length);
  if (kept > room) kept = room;
  std::memcpy(temporary_name, place.name.data(), kept);
  std::memcpy(temporary_name + kept, suffix, static_cast<std::size_t>(suffix_length) + 1);
}

int open_folder(int relative_to, const char* path) {
#if defined(O_PATH)
  // Needs no right to list the folder, only to pass through it.
  return openat(relative_to, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return openat(relative_to, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// Splits `path` into its folder, opened relative to `relative_to`, and its last name. False
// where the last name cannot be a file (empty, "." or "..").
bool open_parent(int relative_to, const std::string& path, destination_place& place) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int descriptor = open_folder(relative_to, folder.c_str());
  if (descriptor < 0) return false;
  if (place.folder >= 0) close(place.folder);
  place.folder = descriptor;
  place.name = name;
  return true;
}

// Whether a file made in the folder can later be renamed and removed: not in an append-only
// or immutable folder.
bool keeps_names(int folder) {
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
  struct statx status {};
  if (statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &status) != 0) return true;
  const auto fixed = static_cast<std::uint64_t>(STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE);
  return (status.stx_attributes & status.stx_attributes_mask & fixed) == 0;
#else
  (void)folder;
  return true;
#endif
}

#if defined(__linux__)
constexpr const char* access_list_name = "system.posix_acl_access";

// The file's access-control list, empty where it has none. False where it cannot be told.
bool read_access_list(const destination_place& place, std::vector<unsigned char>& list) {
  // By the folder's descriptor, so that no right to read the file itself is needed.
  const std::string through_folder =
      "/proc/self/fd/" + std::to_string(place.folder) + "/" + place.name;
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = lgetxattr(through_folder.c_str(), access_list_name, nullptr, 0);
    if (size < 0 && errno == ENOENT) {
      // No /proc: through the file instead.
      const int descriptor =
          openat(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (descriptor < 0) return false;
      size = fgetxattr(descriptor, access_list_name, nullptr, 0);
      if (size > 0) {
        list.resize(static_cast<std::size_t>(size));
        size = fgetxattr(descriptor, access_list_name, list.data(), list.size());
      }
      const int error = errno;
      close(descriptor);
      errno = error;
    } else if (size > 0) {
      list.resize(static_cast<std::size_t>(size));
      size = lgetxattr(through_folder.c_str(), access_list_name, list.data(), list.size());
    }
    if (size >= 0) {
      list.resize(static_cast<std::size_t>(size));
      return true;
    }
    if (errno == ENODATA || errno == ENOTSUP) {
      list.clear();
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew between the two calls
  }
  return false;
}
#endif

mode_t plain_create_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool write_all(int descriptor, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Symbolic links followed one hop at a time, as the system would, up to its usual limit.
constexpr int most_links = 40;

}  // namespace

destination_place::~destination_place() {
  if (folder >= 0) close(folder);
}

void find_destination(const char* path, destination_place& place) {
  place.kind = destination_kind::refused;
  if (path == nullptr || !open_parent(AT_FDCWD, path, place)) return;
  for (int hop = 0; hop <= most_links; ++hop) {
    struct stat status {};
    if (fstatat(place.folder, place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return;
      // Nothing there, or a dangling link's target to be created.
      place.kind = destination_kind::missing;
      place.folder_keeps_names = keeps_names(place.folder);
      return;
    }
    if (S_ISLNK(status.st_mode)) {
      // Its target replaces it; the link itself stays as it is.
      std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 64) + 1, '\0');
      const ssize_t length = readlinkat(place.folder, place.name.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return;
      target.resize(static_cast<std::size_t>(length));
      if (!open_parent(place.folder, target, place)) return;
      continue;
    }
    if (S_ISDIR(status.st_mode)) return;
    // Asked without opening it, so that file watchers see no write to a file that did not
    // change; by the effective user, as an open would be.
    if (faccessat(place.folder, place.name.c_str(), W_OK, AT_EACCESS) != 0) return;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
      place.kind = destination_kind::in_place;
      return;
    }
    place.owner = static_cast<long long>(status.st_uid);
    place.group = static_cast<long long>(status.st_gid);
    place.mode = static_cast<unsigned>(status.st_mode & 07777);
    place.folder_keeps_names = keeps_names(place.folder);
#if defined(__linux__)
    // A list that cannot be read cannot be carried over: such a file is written in place.
    if (!read_access_list(place, place.access_list)) {
      place.kind = destination_kind::in_place;
      return;
    }
#endif
    place.kind = destination_kind::replaceable;
    return;
  }
}

create_result pending_file::create_beside(const destination_place& place) {
  discard();
  handle_ending_signals();
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    make_name(place, attempt);
    const signals_held held;
    descriptor_ = openat(place.folder, temporary_name,
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor_ >= 0) {
      named_ = true;
      size_ = 0;
      temporary_folder = place.folder;
      temporary_exists = 1;
      return create_result::created;
    }
    if (errno == EEXIST) continue;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return create_result::refused;
    return create_result::failed;
  }
  return create_result::failed;
}

bool pending_file::create_scratch() {
  discard();
  std::FILE* stream = std::tmpfile();
  if (stream != nullptr) {
    descriptor_ = dup(fileno(stream));
    std::fclose(stream);
  }
  in_memory_ = descriptor_ < 0;
  size_ = 0;
  return true;
}

bool pending_file::write(const unsigned char* data, std::size_t size) {
  if (in_memory_) {
    memory_.insert(memory_.end(), data, data + size);
  } else if (!write_all(descriptor_, data, size)) {
    return false;
  }
  size_ += size;
  return true;
}

replace_result pending_file::replace(const destination_place& place) {
  if (!named_) return replace_result::failed;
  if (place.kind == destination_kind::replaceable) {
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) return replace_result::failed;
    const auto owner = static_cast<uid_t>(place.owner);
    const auto group = static_cast<gid_t>(place.group);
    if ((status.st_uid != owner || status.st_gid != group) &&
        fchown(descriptor_, status.st_uid != owner ? owner : static_cast<uid_t>(-1),
               status.st_gid != group ? group : static_cast<gid_t>(-1)) != 0) {
      return replace_result::refused;
    }
  }
  // Only now, complete, may others read it.
  const mode_t mode = place.kind == destination_kind::replaceable ? static_cast<mode_t>(place.mode)
                                                                  : plain_create_mode();
  if (fchmod(descriptor_, mode) != 0) return replace_result::refused;
#if defined(__linux__)
  if (!place.access_list.empty() &&
      fsetxattr(descriptor_, access_list_name, place.access_list.data(), place.access_list.size(), 0) != 0) {
    return replace_result::refused;
  }
#endif
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // Delayed write errors (a full disk, a quota, NFS) surface only here.
  if (close_pending_descriptor(descriptor) != 0) return replace_result::failed;
  const signals_held held;
  if (renameat(place.folder, temporary_name, place.folder, place.name.c_str()) != 0) {
    // A file of another user in a sticky folder, or a mount point: it may still be written.
    return errno == EPERM || errno == EBUSY ? replace_result::refused : replace_result::failed;
  }
  named_ = false;
  temporary_exists = 0;
  return replace_result::replaced;
}

bool pending_file::read_back(std::uint64_t offset, unsigned char* data, std::size_t size) {
  if (in_memory_) {
    if (offset + size > memory_.size()) return false;
    std::memcpy(data, memory_.data() + offset, size);
    return true;
  }
  if (descriptor_ < 0 && named_) {
    // Closed for the rename that was refused.
    descriptor_ = openat(temporary_folder, temporary_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) return false;
  }
  while (size > 0) {
    const ssize_t got = pread(descriptor_, data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

void pending_file::discard() {
  if (descriptor_ >= 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
  memory_.clear();
  in_memory_ = false;
  if (!named_) return;
  const signals_held held;
  unlinkat(temporary_folder, temporary_name, 0);
  named_ = false;
  temporary_exists = 0;
}

in_place_result write_in_place(const destination_place& place, pending_file& content) {
  const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC |
                    (place.kind == destination_kind::missing ? O_CREAT : 0);
  const int descriptor = openat(place.folder, place.name.c_str(), flags, 0666);
  if (descriptor < 0) return in_place_result::cannot_open;
  const std::uint64_t size = content.size();
  struct stat status {};
  const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  bool ok = true;
  if (regular) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
#if defined(__linux__)
    // A full disk or a quota is found before the old content is touched.
    if (size > 0 && fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      ok = false;
    }
#endif
  }
  std::vector<unsigned char> piece(std::size_t{128} << 10);
  for (std::uint64_t done = 0; ok && done < size;) {
    const std::size_t part = static_cast<std::size_t>(size - done < piece.size() ? size - done : piece.size());
    ok = content.read_back(done, piece.data(), part) && write_all(descriptor, piece.data(), part);
    done += part;
  }
  if (ok && regular) ok = ftruncate(descriptor, static_cast<off_t>(size)) == 0;
  const bool closed = close(descriptor) == 0;
  return ok && closed ? in_place_result::written : in_place_result::write_failed;
}

void report_write_signals_as_errors() {
  struct sigaction previous {};
  if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
  }
  const signals_held held;
  handle(SIGPIPE);
}

}  // namespace tinctor
