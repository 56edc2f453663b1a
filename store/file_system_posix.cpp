// The POSIX side of the store. Every call to the system goes through sys:: (system_calls.hpp),
// which also retries interrupted calls.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/file_system.hpp"
#include "store/system_calls.hpp"

namespace tinctor {

namespace {

// ---- Signals, for the named temporary of a system without unnamed files

// At most one named temporary per process; a signal handler needs its place without locks.
char temporary_path[NAME_MAX + 1];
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
      info->si_pid == sys::process_id()) {
    return;
  }
  if (temporary_exists != 0) sys::unlink_at_from_handler(temporary_folder, temporary_path);
  sys::end_by_signal_from_handler(signal_number);
}

// Keeps every signal out while a name appears or goes together with what records it.
class signals_held {
 public:
  signals_held() {
    sigset_t all;
    sigfillset(&all);
    held_ = sys::sigprocmask(SIG_BLOCK, &all, &saved_) == 0;
  }
  ~signals_held() {
    if (held_) sys::sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t saved_;
  bool held_ = false;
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
  if (sys::sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sys::sigaction(signal_number, &previous, nullptr);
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

// ---- What the system's answers mean

// The system will not let this user do it here, or the file system does not take it.
bool is_refusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The name cannot be a file to write: missing on the way, not a folder, a loop, too long.
bool is_bad_name(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ||
         error == EISDIR || error == ENXIO || is_refusal(error);
}

bool is_not_offered(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL;
}

enum class found { ok, refused, failed, no_memory };

found failure_of_name(int error) { return is_bad_name(error) ? found::refused : found::failed; }

#if defined(__linux__)
constexpr long proc_file_system = 0x9fa0;  // PROC_SUPER_MAGIC
constexpr const char* access_list_name = "system.posix_acl_access";
#endif

// Symbolic links followed one hop at a time, as the system would, up to its usual limit.
constexpr int most_links = 40;

// Splits `path` into its folder, opened relative to `relative_to`, and its last name.
found open_parent(int relative_to, const char* path, std::size_t length, destination_place& place) {
  const char* slash = nullptr;
  for (std::size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/') {
      slash = path + i - 1;
      break;
    }
  }
  const char* name = slash == nullptr ? path : slash + 1;
  const std::size_t name_length = length - static_cast<std::size_t>(name - path);
  if (name_length == 0 || (name_length == 1 && name[0] == '.') ||
      (name_length == 2 && name[0] == '.' && name[1] == '.')) {
    return found::refused;
  }
  owned_bytes folder_text;
  const bool copied = slash == nullptr    ? folder_text.assign(".", 1)
                      : slash == path     ? folder_text.assign("/", 1)
                                          : folder_text.assign(path, static_cast<std::size_t>(slash - path));
  if (!copied) return found::no_memory;
#if defined(O_PATH)
  // Needs no right to list the folder, only to pass through it.
  const int folder = sys::open_at(relative_to, folder_text.text(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  const int folder = sys::open_at(relative_to, folder_text.text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (folder < 0) return failure_of_name(errno);
  if (place.folder >= 0) sys::close(place.folder);
  place.folder = folder;
  if (!place.name.assign(name, name_length)) return found::no_memory;
  return found::ok;
}

// Whether the kernel's protection against links planted in sticky world-writable folders is
// on. Where it cannot be told, it is taken to be on: the link is then refused.
bool links_protected() {
  static int known = -1;
  if (known >= 0) return known == 1;
  char value[4] = {};
  const int file = sys::open_at(AT_FDCWD, "/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
  ssize_t got = -1;
  if (file >= 0) {
    got = sys::read(file, value, sizeof value);
    sys::close(file);
  }
  known = got > 0 && value[0] == '0' ? 0 : 1;
  return known == 1;
}

// The kernel follows no link in a sticky world-writable folder whose owner is neither the
// follower nor the folder's owner; the tool, following links itself, does the same.
found check_link_owner(int folder, const struct stat& link) {
  struct stat parent {};
  if (sys::fstat(folder, &parent) != 0) return found::failed;
  const bool open_sticky = (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & S_IWOTH) != 0;
  if (!open_sticky || link.st_uid == parent.st_uid || link.st_uid == sys::effective_user()) {
    return found::ok;
  }
  return links_protected() ? found::refused : found::ok;
}

// The link's text, read into a buffer that grows until it fits.
found read_link(const destination_place& place, const struct stat& link, owned_bytes& text) {
  std::size_t room = link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 1 : 256;
  for (;;) {
    if (!text.reserve(room)) return found::no_memory;
    const ssize_t length = sys::readlink_at(place.folder, place.name.text(), text.text(), room);
    if (length < 0) return failure_of_name(errno);
    if (static_cast<std::size_t>(length) < room) {
      text.set_size(static_cast<std::size_t>(length));
      return length == 0 ? found::refused : found::ok;
    }
    // It grew since it was measured.
    if (room > (std::size_t{1} << 20)) return found::refused;
    room *= 2;
  }
}

// Whether a file made in the folder can later be renamed and removed: not in an append-only or
// immutable folder. A system that cannot tell has no such flags.
found check_folder_flags(int folder, bool& keeps) {
  std::uint64_t flags = 0;
  if (sys::attribute_flags(folder, &flags) != 0) {
    if (errno != ENOSYS) return found::failed;
    keeps = true;
    return found::ok;
  }
#if defined(STATX_ATTR_APPEND)
  keeps = (flags & static_cast<std::uint64_t>(STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) == 0;
#else
  keeps = true;
#endif
  return found::ok;
}

// Whether `status` is the regular file that standard output writes to.
bool is_standard_output(const struct stat& status) {
  struct stat output {};
  if (!S_ISREG(status.st_mode) || sys::fstat(1, &output) != 0) return false;
  return S_ISREG(output.st_mode) && output.st_dev == status.st_dev && output.st_ino == status.st_ino;
}

#if defined(__linux__)
// The file's access-control list, empty where it has none.
found read_access_list(const destination_place& place, owned_bytes& list) {
  list.clear();
  // By the folder's descriptor, so that no right to read the file itself is needed.
  char prefix[48];
  const int prefix_length = std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", place.folder);
  owned_bytes path;
  if (prefix_length <= 0 || !path.reserve(static_cast<std::size_t>(prefix_length) + place.name.size())) {
    return found::no_memory;
  }
  path.assign(prefix, static_cast<std::size_t>(prefix_length));
  std::memcpy(path.data() + prefix_length, place.name.data(), place.name.size() + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = sys::lgetxattr(path.text(), access_list_name, nullptr, 0);
    int file = -1;
    if (size < 0 && errno == ENOENT) {
      // No /proc: through the file itself.
      file = sys::open_at(place.folder, place.name.text(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file < 0) return is_refusal(errno) ? found::refused : failure_of_name(errno);
      size = sys::fgetxattr(file, access_list_name, nullptr, 0);
    }
    if (size > 0) {
      if (!list.reserve(static_cast<std::size_t>(size))) {
        if (file >= 0) sys::close(file);
        return found::no_memory;
      }
      size = file >= 0 ? sys::fgetxattr(file, access_list_name, list.data(), static_cast<std::size_t>(size))
                       : sys::lgetxattr(path.text(), access_list_name, list.data(), static_cast<std::size_t>(size));
    }
    const int error = errno;
    if (file >= 0) sys::close(file);
    if (size >= 0) {
      list.set_size(static_cast<std::size_t>(size));
      return found::ok;
    }
    if (error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP) {
      list.set_size(0);
      return found::ok;
    }
    // ERANGE: it grew between the two calls.
    if (error != ERANGE) return is_refusal(error) ? found::refused : found::failed;
  }
  return found::failed;
}
#endif

// Opens a name that the system resolves itself (a link under /proc) and decides from the file.
void open_resolved_by_system(destination_place& place) {
  const int file = sys::open_at(place.folder, place.name.text(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    place.kind = is_bad_name(errno) ? destination_kind::refused : destination_kind::failed;
    return;
  }
  struct stat status {};
  if (sys::fstat(file, &status) != 0) {
    sys::close(file);
    place.kind = destination_kind::failed;
    return;
  }
  if (S_ISDIR(status.st_mode) || is_standard_output(status)) {
    sys::close(file);
    place.kind = destination_kind::refused;
    return;
  }
  place.opened = file;
  place.kind = destination_kind::in_place;
}

destination_kind kind_of(found f) {
  switch (f) {
    case found::ok:
      break;
    case found::refused:
      return destination_kind::refused;
    case found::failed:
      return destination_kind::failed;
    case found::no_memory:
      return destination_kind::no_memory;
  }
  return destination_kind::refused;
}

write_answer answer_of(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? write_answer::no_room
                                                              : write_answer::failed;
}

// A file there that nobody can open by name: unnamed where the system offers that, otherwise
// made under a fresh name and unlinked at once.
int unnamed_file_in(int folder, const char* folder_path) {
#if defined(O_TMPFILE)
  const int unnamed = sys::open_at(folder, folder_path, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0 || (!is_not_offered(errno) && errno != EISDIR)) return unnamed;
#endif
  int at = folder;
  if (folder_path[0] != '.' || folder_path[1] != '\0') {
    at = sys::open_at(folder, folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return -1;
  }
  int file = -1;
  for (unsigned attempt = 0; attempt < 64 && file < 0; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".tinctor-scratch-%lu-%u",
                  static_cast<unsigned long>(sys::process_id()), attempt);
    file = sys::open_at(at, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (file >= 0 && sys::unlink_at(at, name, 0) != 0) {
      // A scratch that cannot lose its name is not used.
      sys::close(file);
      file = -1;
      break;
    }
    if (file < 0 && errno != EEXIST) break;
  }
  if (at != folder) sys::close(at);
  return file;
}

}  // namespace

destination_place::~destination_place() {
  if (folder >= 0) sys::close(folder);
  if (opened != no_file) sys::close(static_cast<int>(opened));
}

void find_destination(const char* path, destination_place& place) {
  place.kind = destination_kind::refused;
  if (place.opened != no_file) sys::close(static_cast<int>(place.opened));
  place.opened = no_file;
  if (path == nullptr) return;
  found step = open_parent(AT_FDCWD, path, std::strlen(path), place);
  if (step != found::ok) {
    place.kind = kind_of(step);
    return;
  }
  owned_bytes link_text;
  for (int hop = 0; hop <= most_links; ++hop) {
#if defined(__linux__)
    // Names under /proc are not what their link text says: the system resolves them.
    long type = 0;
    if (sys::file_system_type(place.folder, &type) != 0) {
      place.kind = destination_kind::failed;
      return;
    }
    if (type == proc_file_system) {
      open_resolved_by_system(place);
      return;
    }
#endif
    struct stat status {};
    if (sys::fstat_at(place.folder, place.name.text(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        place.kind = kind_of(failure_of_name(errno));
        return;
      }
      // Nothing there, or a dangling link's target to be created.
      step = check_folder_flags(place.folder, place.folder_keeps_names);
      place.kind = step == found::ok ? destination_kind::missing : kind_of(step);
      return;
    }
    if (S_ISLNK(status.st_mode)) {
      // Its target replaces it; the link itself stays as it is.
      step = check_link_owner(place.folder, status);
      if (step == found::ok) step = read_link(place, status, link_text);
      if (step == found::ok) step = open_parent(place.folder, link_text.text(), link_text.size(), place);
      if (step != found::ok) {
        place.kind = kind_of(step);
        return;
      }
      continue;
    }
    if (S_ISDIR(status.st_mode)) return;
    // Asked without opening it, so that file watchers see no write to a file that did not
    // change; by the effective user, as an open would be.
    if (sys::access_at(place.folder, place.name.text(), W_OK, AT_EACCESS) != 0) {
      place.kind = kind_of(failure_of_name(errno));
      return;
    }
    // Messages and texels would overwrite each other.
    if (is_standard_output(status)) return;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
      place.kind = destination_kind::in_place;
      return;
    }
    place.owner = static_cast<long long>(status.st_uid);
    place.group = static_cast<long long>(status.st_gid);
    place.mode = static_cast<unsigned>(status.st_mode & 07777);
    // Only root can give a new file to another user: known now, so no temporary is made.
    const uid_t runner = sys::effective_user();
    if (runner != 0 && status.st_uid != runner) {
      place.kind = destination_kind::in_place;
      return;
    }
    step = check_folder_flags(place.folder, place.folder_keeps_names);
    if (step == found::ok && !place.folder_keeps_names) {
      place.kind = destination_kind::in_place;
      return;
    }
#if defined(__linux__)
    // A list that may not be read cannot be carried over: such a file is written in place.
    if (step == found::ok) step = read_access_list(place, place.access_list);
#endif
    place.kind = step == found::ok        ? destination_kind::replaceable
                 : step == found::refused ? destination_kind::in_place
                                          : kind_of(step);
    return;
  }
  place.kind = destination_kind::refused;
}

native_file open_scratch(const destination_place& place, scratch_place where) {
  if (where == scratch_place::destination_folder) {
    // A destination the system resolved itself has no folder of its own to hold a file.
    if (place.folder < 0 || place.opened != no_file) return no_file;
#if defined(O_TMPFILE)
    // Unnamed only: a name made here for a moment stays in the user's folder when it cannot
    // be removed, or when the run is ended before it is.
    const int file = sys::open_at(place.folder, ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    return file < 0 ? no_file : file;
#else
    return no_file;
#endif
  }
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  const int file = unnamed_file_in(AT_FDCWD, folder);
  return file < 0 ? no_file : file;
}

write_answer write_file(native_file file, const unsigned char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t written = sys::write(static_cast<int>(file), data + done, size - done);
    if (written < 0) return answer_of(errno);
    if (written == 0) return write_answer::failed;
    done += static_cast<std::size_t>(written);
  }
  return write_answer::written;
}

bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = sys::pread(static_cast<int>(file), data, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

void close_file(native_file file) {
  if (file != no_file) sys::close(static_cast<int>(file));
}

create_result temporary_file::create(const destination_place& place) {
  discard();
#if defined(O_TMPFILE)
  // Unnamed, nobody can open it; made with a plain create's mode, it gets exactly what a plain
  // create would (the umask, or the folder's default access list).
  const int unnamed = sys::open_at(place.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    file_ = unnamed;
    return create_result::created;
  }
  if (!is_not_offered(errno) && errno != EISDIR) {
    return is_refusal(errno) ? create_result::refused : create_result::failed;
  }
#endif
  // No unnamed file here: one under a fresh name beside the destination, readable by its
  // owner alone until complete, and removed by any signal that ends the run.
  if (!place.folder_keeps_names) return create_result::refused;
  handle_ending_signals();
  long longest = sys::fpathconf(place.folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  const auto process = static_cast<unsigned long>(sys::process_id());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    if (!temporary_name(place.name, process, attempt, static_cast<std::size_t>(longest), name_)) {
      return create_result::no_memory;
    }
    const signals_held held;
    std::memcpy(temporary_path, name_.data(), name_.size() + 1);
    const int named = sys::open_at(place.folder, temporary_path,
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (named >= 0) {
      file_ = named;
      named_ = true;
      temporary_folder = place.folder;
      temporary_exists = 1;
      return create_result::created;
    }
    if (errno == EEXIST) continue;
    return is_refusal(errno) ? create_result::refused : create_result::failed;
  }
  return create_result::failed;
}

namespace {

replace_result failure_of_change(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS
             ? replace_result::refused
             : replace_result::failed;
}

// The old file's owner and group, then its list (or none), then its mode: chown clears the
// set-ID bits, so the mode comes last; the list comes before the bits that open the file.
replace_result give_attributes(int file, const destination_place& place) {
  struct stat status {};
  if (sys::fstat(file, &status) != 0) return replace_result::failed;
  const auto owner = static_cast<uid_t>(place.owner);
  const auto group = static_cast<gid_t>(place.group);
  if ((status.st_uid != owner || status.st_gid != group) &&
      sys::fchown(file, status.st_uid != owner ? owner : static_cast<uid_t>(-1),
                  status.st_gid != group ? group : static_cast<gid_t>(-1)) != 0) {
    return failure_of_change(errno);
  }
#if defined(__linux__)
  if (!place.access_list.empty()) {
    if (sys::fsetxattr(file, access_list_name, place.access_list.data(), place.access_list.size(), 0) != 0) {
      return failure_of_change(errno);
    }
  } else if (sys::fremovexattr(file, access_list_name) != 0 && errno != ENODATA &&
             errno != ENOTSUP && errno != EOPNOTSUPP) {
    // A list inherited from the folder's default, which the old file did not have.
    return failure_of_change(errno);
  }
#endif
  if (sys::fchmod(file, static_cast<mode_t>(place.mode)) != 0) return failure_of_change(errno);
  return replace_result::replaced;
}

// Gives the unnamed file `file` the name `name` in the folder.
int link_unnamed(int file, int folder, const char* name) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", file);
  if (sys::link_at(AT_FDCWD, path, folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
#if defined(AT_EMPTY_PATH)
  // No /proc: the direct form, which needs the right to pass any read check.
  if (errno == ENOENT) return sys::link_at(file, "", folder, name, AT_EMPTY_PATH);
#endif
  return -1;
}

}  // namespace

replace_result temporary_file::replace(const destination_place& place) {
  if (file_ == no_file) return replace_result::failed;
  const int file = static_cast<int>(file_);
  // Delayed write errors (a full disk, a quota, NFS) surface at a close; a copy of the
  // descriptor is closed, so the temporary stays open for a write in place.
  const int copy = sys::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return replace_result::failed;
  if (sys::close(copy) != 0) return replace_result::failed;

  if (place.kind == destination_kind::replaceable) {
    const replace_result given = give_attributes(file, place);
    if (given != replace_result::replaced) return given;
  } else if (named_ && sys::fchmod(file, static_cast<mode_t>(0666 & ~sys::creation_mask())) != 0) {
    // A new file made under a name: what a plain create gives, now that it is complete.
    return failure_of_change(errno);
  }

  if (named_) {
    const signals_held held;
    if (sys::rename_at(place.folder, temporary_path, place.folder, place.name.text()) != 0) {
      // A mount point, or a rename the system will not make: it may still be written.
      return errno == EPERM || errno == EBUSY || errno == EACCES ? replace_result::refused
                                                                  : replace_result::failed;
    }
    named_ = false;
    temporary_exists = 0;
    return replace_result::replaced;
  }

  if (place.kind == destination_kind::missing) {
    // Straight at its name; a racing run that made it first is replaced as any other file.
    if (link_unnamed(file, place.folder, place.name.text()) == 0) return replace_result::replaced;
    if (errno != EEXIST) return failure_of_change(errno);
    // Where no name can be removed, a fresh name could not be renamed either.
    if (!place.folder_keeps_names) return replace_result::refused;
  }
  long longest = sys::fpathconf(place.folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  const auto process = static_cast<unsigned long>(sys::process_id());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    if (!temporary_name(place.name, process, attempt, static_cast<std::size_t>(longest), name_)) {
      return replace_result::no_memory;
    }
    // No signal between the link and the rename, so the fresh name never stays behind.
    const signals_held held;
    if (link_unnamed(file, place.folder, name_.text()) != 0) {
      if (errno == EEXIST) continue;
      return failure_of_change(errno);
    }
    if (sys::rename_at(place.folder, name_.text(), place.folder, place.name.text()) == 0) {
      return replace_result::replaced;
    }
    const int error = errno;
    // A fresh name that cannot be taken away again is a failure, whatever the rename said.
    if (sys::unlink_at(place.folder, name_.text(), 0) != 0) return replace_result::failed;
    return error == EPERM || error == EBUSY || error == EACCES ? replace_result::refused
                                                                : replace_result::failed;
  }
  return replace_result::failed;
}

void temporary_file::discard() {
  if (file_ != no_file) {
    sys::close(static_cast<int>(file_));
    file_ = no_file;
  }
  if (!named_) return;
  const signals_held held;
  sys::unlink_at(temporary_folder, temporary_path, 0);
  named_ = false;
  temporary_exists = 0;
}

in_place_result write_in_place(destination_place& place, const pending_content& content,
                               unsigned char* buffer, std::size_t buffer_size) {
  int file = static_cast<int>(place.opened);
  place.opened = no_file;
  if (file < 0) {
    const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC |
                      (place.kind == destination_kind::missing ? O_CREAT : 0);
    file = sys::open_at(place.folder, place.name.text(), flags, 0666);
    if (file < 0) return is_bad_name(errno) ? in_place_result::cannot_open : in_place_result::write_failed;
  }
  const std::uint64_t size = content.size();
  struct stat status {};
  bool ok = sys::fstat(file, &status) == 0;
  const bool regular = ok && S_ISREG(status.st_mode);
  if (regular) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    ok = sys::flock(file, LOCK_EX) == 0;
    // A file-size limit is room too, and the system's reservation does not heed it.
    if (size > sys::file_size_limit()) ok = false;
#if defined(__linux__)
    // A full disk or a quota is found before the old content is touched.
    if (ok && size > 0 && sys::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        !is_not_offered(errno)) {
      ok = false;
    }
#endif
  }
  if (ok) ok = copy_content(content, file, buffer, buffer_size) == write_answer::written;
  if (ok && regular) ok = sys::ftruncate(file, static_cast<off_t>(size)) == 0;
  const bool closed = sys::close(file) == 0;
  return ok && closed ? in_place_result::written : in_place_result::write_failed;
}

void report_write_signals_as_errors() {
  // Ignoring it keeps a caller's "ignore" as it was.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sys::sigaction(SIGXFSZ, &ignore, nullptr);
  const signals_held held;
  handle(SIGPIPE);
}

void begin_run() {
  for (int standard = 0; standard <= 2; ++standard) {
    if (sys::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // Takes the lowest free number, which is this one.
    const int null = sys::open_at(AT_FDCWD, "/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != standard) sys::close(null);
  }
  report_write_signals_as_errors();
}

}  // namespace tinctor
