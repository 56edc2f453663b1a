// The temporary that replaces the destination: unnamed (O_TMPFILE) where the file system offers
// it, else named beside the destination with the signal handlers of signal_cleanup.cpp; given
// the old file's attributes (carried_attributes.cpp), then linked and renamed over the
// destination, or left open for an in-place write where the system refuses.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/posix/carried_attributes.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/signal_cleanup.hpp"
#include "store/system_calls.hpp"

namespace tinctor {

using posix::failure_of_change;
using posix::give_attributes;
using posix::handle_ending_signals;
using posix::failure_of_rename;
using posix::is_not_offered;
using posix::is_refusal;
using posix::signals_held;
using posix::temporary_exists;
using posix::temporary_folder;
using posix::temporary_path;

step_result temporary_file::create(const destination_place& place) {
  discard();
#if defined(O_TMPFILE)
  // Unnamed, nobody can open it; made with a plain create's mode, it gets exactly what a plain
  // create would (the umask, or the folder's default access list).
  const int unnamed = sys::open_at(place.platform.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    file_ = unnamed;
    return step_result::done;
  }
  if (!is_not_offered(errno) && errno != EISDIR) {
    return is_refusal(errno) ? step_result::refused : step_result::failed;
  }
#endif
  // No unnamed file here: one under a fresh name beside the destination, readable by its
  // owner alone until complete, and removed by any signal that ends the run.
  if (!place.folder_keeps_names) return step_result::refused;
  handle_ending_signals();
  long longest = sys::fpathconf(place.platform.folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  const auto process = static_cast<unsigned long>(sys::process_id());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    if (!temporary_name(place.name, process, attempt, static_cast<std::size_t>(longest), name_)) {
      return step_result::no_memory;
    }
    const signals_held held;
    std::memcpy(temporary_path, name_.data(), name_.size() + 1);
    const int named = sys::open_at(place.platform.folder, temporary_path,
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (named >= 0) {
      file_ = named;
      platform_.named = true;
      temporary_folder = place.platform.folder;
      temporary_exists = 1;
      return step_result::done;
    }
    if (errno == EEXIST) continue;
    return is_refusal(errno) ? step_result::refused : step_result::failed;
  }
  return step_result::failed;
}

namespace {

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

step_result temporary_file::replace(const destination_place& place) {
  if (file_ == no_file) return step_result::failed;
  const int file = static_cast<int>(file_);
  // Delayed write errors (a full disk, a quota, NFS) surface at a close; a copy of the
  // descriptor is closed, so the temporary stays open for a write in place.
  const int copy = sys::fcntl(file, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return step_result::failed;
  if (sys::close(copy) != 0) return step_result::failed;

  if (place.kind == destination_kind::replaceable) {
    const step_result given = give_attributes(file, place);
    if (given != step_result::done) return given;
  } else if (platform_.named && sys::fchmod(file, static_cast<mode_t>(0666 & ~sys::creation_mask())) != 0) {
    // A new file made under a name: what a plain create gives, now that it is complete.
    return failure_of_change(errno);
  }

  if (platform_.named) {
    const signals_held held;
    if (sys::rename_at(place.platform.folder, temporary_path, place.platform.folder, place.name.text()) != 0) {
      // A mount point, or a rename the system will not make: it may still be written.
      return failure_of_rename(errno);
    }
    platform_.named = false;
    temporary_exists = 0;
    return step_result::done;
  }

  if (place.kind == destination_kind::missing) {
    // Straight at its name; a racing run that made it first is replaced as any other file.
    if (link_unnamed(file, place.platform.folder, place.name.text()) == 0) return step_result::done;
    if (errno != EEXIST) return failure_of_change(errno);
    // Where no name can be removed, a fresh name could not be renamed either.
    if (!place.folder_keeps_names) return step_result::refused;
  }
  long longest = sys::fpathconf(place.platform.folder, _PC_NAME_MAX);
  if (longest <= 0 || longest > NAME_MAX) longest = NAME_MAX;
  const auto process = static_cast<unsigned long>(sys::process_id());
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    if (!temporary_name(place.name, process, attempt, static_cast<std::size_t>(longest), name_)) {
      return step_result::no_memory;
    }
    // No signal between the link and the rename, so the fresh name never stays behind.
    const signals_held held;
    if (link_unnamed(file, place.platform.folder, name_.text()) != 0) {
      if (errno == EEXIST) continue;
      return failure_of_change(errno);
    }
    if (sys::rename_at(place.platform.folder, name_.text(), place.platform.folder, place.name.text()) == 0) {
      return step_result::done;
    }
    const int error = errno;
    // A fresh name that cannot be taken away again is a failure, whatever the rename said.
    if (sys::unlink_at(place.platform.folder, name_.text(), 0) != 0) return step_result::failed;
    return failure_of_rename(error);
  }
  return step_result::failed;
}

void temporary_file::discard() {
  if (file_ != no_file) {
    sys::close(static_cast<int>(file_));
    file_ = no_file;
  }
  if (!platform_.named) return;
  const signals_held held;
  sys::unlink_at(temporary_folder, temporary_path, 0);
  platform_.named = false;
  temporary_exists = 0;
}

}  // namespace tinctor
