// The temporary that replaces the destination: unnamed (O_TMPFILE) where the file system offers
// it, else named beside the destination with the signal handlers of signal_cleanup.cpp; given
// the old file's attributes (carried_attributes.cpp), then linked and renamed over the
// destination, or left open for an in-place write where the system refuses.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/posix/carried_attributes.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/signal_cleanup.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

using posix::failure_of_link;
using posix::failure_of_name;
using posix::give_mode;
using posix::give_attributes;
using posix::handle_ending_signals;
using posix::failure_of_rename;
using posix::is_not_offered;
using posix::signals_held;
using posix::temporary_exists;
using posix::temporary_folder;
using posix::temporary_path;

namespace {

// The longest name the folder takes, as the system says (however short), else NAME_MAX.
std::size_t longest_name_in(int folder) {
  const long longest = sys::fpathconf(folder, _PC_NAME_MAX);
  return longest <= 0 || longest > NAME_MAX ? NAME_MAX : static_cast<std::size_t>(longest);
}

// Gives the unnamed file `file` the name `name` in the folder: 0, or -1 with errno. ENOENT:
// neither form works here (no /proc, and a kernel that keeps the direct form for
// CAP_DAC_READ_SEARCH).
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

// A file under a fresh name beside the destination, readable by its owner alone until
// complete, and recorded for the signal handlers that remove it.
step_result create_named(const destination_place& place, owned_bytes& name, int& file) {
  // Where no name can be removed, a fresh name could neither be renamed nor taken away.
  if (!place.folder_keeps_names) return step_result::refused;
  handle_ending_signals();
  const std::size_t longest = longest_name_in(place.platform.folder);
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    const step_result made = fresh_name(place.name, longest, name);
    if (made != step_result::done) return made;
    const signals_held held;
    std::memcpy(temporary_path, name.data(), name.size() + 1);
    file = sys::open_at(place.platform.folder, temporary_path,
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (file >= 0) {
      temporary_folder = place.platform.folder;
      temporary_exists = 1;
      return step_result::done;
    }
    if (errno == EEXIST) continue;
    return failure_of_name(errno);
  }
  return step_result::failed;
}

// What the complete temporary must have before it takes the destination's place: the old
// file's attributes, or for a new file made under a name what a plain create gives.
step_result give_what_it_needs(int file, const destination_place& place, bool named) {
  if (place.kind == destination_kind::replaceable) return give_attributes(file, place);
  if (!named) return step_result::done;
  return give_mode(file, static_cast<mode_t>(0666 & ~sys::creation_mask()));
}

// All of `from` from its start into `to` at its position.
step_result copy_file(int from, int to) {
  struct stat status {};
  if (sys::fstat(from, &status) != 0) return step_result::failed;
  unsigned char buffer[16384];
  for (std::uint64_t done = 0, size = static_cast<std::uint64_t>(status.st_size); done < size;) {
    const std::size_t part = size - done < sizeof buffer ? static_cast<std::size_t>(size - done) : sizeof buffer;
    if (!read_file_at(from, done, buffer, part)) return step_result::failed;
    std::size_t written = 0;
    const step_result answer = write_file(to, buffer, part, written);
    if (answer != step_result::done) return answer;
    done += part;
  }
  return step_result::done;
}

}  // namespace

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
  // EISDIR, and ENOENT (a kernel without unnamed files, as its manual says), are refusals of
  // the unnamed file itself, not of the folder: a named one is tried.
  if (!is_not_offered(errno) && errno != EISDIR && errno != ENOENT) {
    return failure_of_name(errno);
  }
#endif
  // No unnamed file here: one under a fresh name beside the destination.
  int named = -1;
  const step_result made = create_named(place, name_, named);
  if (made != step_result::done) return made;
  file_ = named;
  platform_.named = true;
  return step_result::done;
}

step_result temporary_file::replace(const destination_place& place) {
  if (file_ == no_file) return step_result::failed;
  const int folder = place.platform.folder;
  // Delayed write errors (a full disk, a quota, NFS) surface at a close; a copy of the
  // descriptor is closed, so the temporary stays open for a write in place.
  const int copy = sys::fcntl(static_cast<int>(file_), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return step_result::failed;
  if (sys::close(copy) != 0) return step_result::failed;
  step_result given = give_what_it_needs(static_cast<int>(file_), place, platform_.named);
  if (given != step_result::done) return given;

  if (!platform_.named) {
    const int file = static_cast<int>(file_);
    if (place.kind == destination_kind::missing) {
      // Straight at its name; a racing run that made it first is replaced as any other file.
      if (link_unnamed(file, folder, place.name.text()) == 0) return step_result::done;
      // No way to give it a name: the new destination is created by name instead.
      if (errno == ENOENT) return step_result::refused;
      if (errno != EEXIST) return failure_of_link(errno);
      if (!place.folder_keeps_names) return step_result::refused;
    }
    const std::size_t longest = longest_name_in(folder);
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
      const step_result made = fresh_name(place.name, longest, name_);
      if (made != step_result::done) return made;
      // No signal between the link and the rename, so the fresh name never stays behind.
      const signals_held held;
      if (link_unnamed(file, folder, name_.text()) != 0) {
        if (errno == ENOENT) break;
        if (errno == EEXIST) continue;
        return failure_of_link(errno);
      }
      if (sys::rename_at(folder, name_.text(), folder, place.name.text()) == 0) return step_result::done;
      const int error = errno;
      // A fresh name that cannot be taken away again is a failure, whatever the rename said.
      if (sys::unlink_at(folder, name_.text(), 0) != 0) return step_result::failed;
      return failure_of_rename(error);
    }
    if (place.kind == destination_kind::missing) return step_result::refused;
    // No link form works here: the content moves to a temporary made under a fresh name.
    int named = -1;
    const step_result made = create_named(place, name_, named);
    if (made != step_result::done) return made;
    file_ = named;
    platform_.named = true;
    const step_result copied = copy_file(file, named);
    sys::close(file);
    if (copied != step_result::done) return step_result::failed;
    given = give_what_it_needs(named, place, true);
    if (given != step_result::done) return given;
  }

  const signals_held held;
  if (sys::rename_at(folder, temporary_path, folder, place.name.text()) != 0) {
    // A mount point, or a rename the system will not make: it may still be written.
    return failure_of_rename(errno);
  }
  platform_.named = false;
  temporary_exists = 0;
  return step_result::done;
}

bool temporary_file::discard() {
  if (file_ != no_file) {
    sys::close(static_cast<int>(file_));
    file_ = no_file;
  }
  if (!platform_.named) return true;
  const signals_held held;
  const bool removed = sys::unlink_at(temporary_folder, temporary_path, 0) == 0;
  platform_.named = false;
  temporary_exists = 0;
  return removed;
}

}  // namespace tinctor
