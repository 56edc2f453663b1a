#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool/file_system.hpp"

namespace tinctor {

namespace {

// One temporary at a time per process; the signal handler needs its name without locks.
char temporary_name[4096];
volatile sig_atomic_t temporary_exists = 0;

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction previous_actions[sizeof cleanup_signals / sizeof cleanup_signals[0]];

extern "C" void remove_temporary_and_reraise(int signal_number) {
  if (temporary_exists != 0) unlink(temporary_name);
  // Die of the same signal, so the parent sees what happened.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void install_cleanup() {
  struct sigaction action {};
  action.sa_handler = remove_temporary_and_reraise;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < sizeof cleanup_signals / sizeof cleanup_signals[0]; ++i) {
    sigaction(cleanup_signals[i], nullptr, &previous_actions[i]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous_actions[i].sa_handler != SIG_IGN) sigaction(cleanup_signals[i], &action, nullptr);
  }
}

void restore_signals() {
  for (std::size_t i = 0; i < sizeof cleanup_signals / sizeof cleanup_signals[0]; ++i) {
    sigaction(cleanup_signals[i], &previous_actions[i], nullptr);
  }
}

// Keeps the cleanup signals out while the name and the file change together.
class signals_held {
 public:
  signals_held() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : cleanup_signals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~signals_held() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t saved_;
};

bool make_name(const char* destination, unsigned attempt) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long tag = static_cast<unsigned long>(now.tv_nsec) ^
                            (static_cast<unsigned long>(attempt) * 2654435761ul);
  const int length = std::snprintf(temporary_name, sizeof temporary_name, "%s.tinctor-%ld-%lx",
                                   destination, static_cast<long>(getpid()), tag);
  return length > 0 && static_cast<std::size_t>(length) < sizeof temporary_name;
}

}  // namespace

void report_size_limits_as_write_errors() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

destination_info inspect_destination(const char* path) {
  destination_info info;
  struct stat status {};
  if (lstat(path, &status) != 0) {
    // Not there, or not reachable: writing it in place reports the same failure a plain
    // create would, while a missing file gets the safe path.
    info.kind = errno == ENOENT ? destination_kind::missing : destination_kind::in_place;
    return info;
  }
  if (S_ISREG(status.st_mode) && status.st_nlink == 1) {
    info.kind = destination_kind::replaceable;
    info.permissions = static_cast<unsigned>(status.st_mode & 0777);
  } else {
    info.kind = destination_kind::in_place;
  }
  return info;
}

bool may_write(const char* path) {
  const int descriptor = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  close(descriptor);
  return true;
}

temporary_file::~temporary_file() { discard(); }

bool temporary_file::create_beside(const char* destination, const destination_info& info) {
  install_cleanup();
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    if (!make_name(destination, attempt)) break;
    const signals_held held;
    // 0666 less the umask: what a plain create of the destination would give.
    descriptor_ = open(temporary_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
      exists_ = true;
      temporary_exists = 1;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (!exists_) {
    restore_signals();
    return false;
  }
  if (info.kind == destination_kind::replaceable &&
      fchmod(descriptor_, static_cast<mode_t>(info.permissions)) != 0) {
    discard();
    return false;
  }
  return true;
}

bool temporary_file::write_all(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor_, data, size);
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

bool temporary_file::commit(const char* destination) {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  // Delayed write errors (a full disk, a quota, NFS) surface only here.
  if (close(descriptor) != 0) return false;
  const signals_held held;
  if (rename(temporary_name, destination) != 0) return false;
  exists_ = false;
  temporary_exists = 0;
  restore_signals();
  return true;
}

void temporary_file::discard() {
  if (descriptor_ >= 0) {
    close(descriptor_);
    descriptor_ = -1;
  }
  if (!exists_) return;
  const signals_held held;
  unlink(temporary_name);
  exists_ = false;
  temporary_exists = 0;
  restore_signals();
}

}  // namespace tinctor
