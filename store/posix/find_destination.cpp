// Finding the destination: its folder opened once, symbolic links followed one hop at a time
// as the kernel would (the protected-links rule in protected_links.cpp), names under /proc
// opened as the kernel resolves them, and what kind of file it is: missing, to be replaced, or
// to be written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/posix/carried_attributes.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/protected_links.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

using posix::check_link_owner;
using posix::failure_of_name;
using posix::read_carried_attributes;

namespace {

#if defined(__linux__)
constexpr long proc_file_system = 0x9fa0;  // PROC_SUPER_MAGIC
#endif

#if defined(STATX_ATTR_MOUNT_ROOT)
constexpr std::uint64_t mount_root_flag = STATX_ATTR_MOUNT_ROOT;
#else
constexpr std::uint64_t mount_root_flag = 0x2000;  // Linux 5.8's, which older headers lack
#endif

// Symbolic links followed one hop at a time, as the system would, up to its usual limit.
constexpr int most_links = 40;

// Splits `path` into its folder, opened relative to `relative_to`, and its last name.
step_result open_parent(int relative_to, const char* path, std::size_t length, destination_place& place) {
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
    // A folder's name, refused by a decision: the reason a program gives is a folder's.
    errno = EISDIR;
    return step_result::refused;
  }
  owned_bytes folder_text;
  const bool copied = slash == nullptr    ? folder_text.assign(".", 1)
                      : slash == path     ? folder_text.assign("/", 1)
                                          : folder_text.assign(path, static_cast<std::size_t>(slash - path));
  if (!copied) return step_result::no_memory;
#if defined(O_PATH)
  // Needs no right to list the folder, only to pass through it.
  const int folder = sys::open_at(relative_to, folder_text.text(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  const int folder = sys::open_at(relative_to, folder_text.text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (folder < 0) return failure_of_name(errno);
  if (place.platform.folder >= 0) sys::close(place.platform.folder);
  place.platform.folder = folder;
  if (!place.name.assign(name, name_length)) return step_result::no_memory;
  return step_result::done;
}

// The link's text, read into a buffer that grows until it fits.
step_result read_link(const destination_place& place, const struct stat& link, owned_bytes& text) {
  std::size_t room = link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 1 : 256;
  for (;;) {
    if (!text.reserve(room)) return step_result::no_memory;
    const ssize_t length = sys::readlink_at(place.platform.folder, place.name.text(), text.text(), room);
    if (length < 0) return failure_of_name(errno);
    if (static_cast<std::size_t>(length) < room) {
      text.set_size(static_cast<std::size_t>(length));
      return length == 0 ? step_result::refused : step_result::done;
    }
    // It grew since it was measured.
    if (room > (std::size_t{1} << 20)) return step_result::refused;
    room *= 2;
  }
}

// Whether a file made in the folder can later be renamed and removed: not in an append-only or
// immutable folder. A system that cannot tell has no such flags.
step_result check_folder_flags(int folder, bool& keeps) {
  std::uint64_t flags = 0;
  std::uint64_t known = 0;
  if (sys::attribute_flags(folder, "", &flags, &known) != 0) {
    if (errno != ENOSYS) return step_result::failed;
    keeps = true;
    return step_result::done;
  }
#if defined(STATX_ATTR_APPEND)
  keeps = (flags & static_cast<std::uint64_t>(STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE)) == 0;
#else
  keeps = true;
#endif
  return step_result::done;
}

// Whether the destination is a mount point (a file bind-mounted over the name), which no rename
// can replace: known before any fresh name is made, so that none is left. Asked of the system
// where it tells, else told by a device other than its folder's.
// A destination gone since its status is `gone`: a new one, as a plain create would make it.
step_result check_mount_point(const destination_place& place, const struct stat& status, bool& mounted,
                              bool& gone) {
  std::uint64_t flags = 0;
  std::uint64_t known = 0;
  if (sys::attribute_flags(place.platform.folder, place.name.text(), &flags, &known) == 0) {
    if ((known & mount_root_flag) != 0) {
      mounted = (flags & mount_root_flag) != 0;
      return step_result::done;
    }
  } else if (errno == ENOENT) {
    gone = true;
    return step_result::done;
  } else if (errno != ENOSYS) {
    return failure_of_name(errno);
  }
  struct stat folder {};
  if (sys::fstat(place.platform.folder, &folder) != 0) return step_result::failed;
  mounted = folder.st_dev != status.st_dev;
  return step_result::done;
}

// Whether `status` is the regular file that standard output writes to.
bool is_standard_output(const struct stat& status) {
  struct stat output {};
  if (!S_ISREG(status.st_mode) || sys::fstat(1, &output) != 0) return false;
  return S_ISREG(output.st_mode) && output.st_dev == status.st_dev && output.st_ino == status.st_ino;
}

// Opens a name that the system resolves itself (a link under /proc) and decides from the file.
step_result open_resolved_by_system(destination_place& place) {
  const int file = sys::open_at(place.platform.folder, place.name.text(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return failure_of_name(errno);
  struct stat status {};
  if (sys::fstat(file, &status) != 0) {
    const int reason = errno;
    sys::close(file);
    errno = reason;
    return step_result::failed;
  }
  if (S_ISDIR(status.st_mode) || is_standard_output(status)) {
    sys::close(file);
    errno = S_ISDIR(status.st_mode) ? EISDIR : 0;
    return step_result::refused;
  }
  place.opened = file;
  place.kind = destination_kind::in_place;
  return step_result::done;
}

}  // namespace

destination_place::~destination_place() {
  if (platform.folder >= 0) sys::close(platform.folder);
  if (opened != no_file) sys::close(static_cast<int>(opened));
}

step_result find_destination(const char* path, destination_place& place) {
  if (place.opened != no_file) sys::close(static_cast<int>(place.opened));
  place.opened = no_file;
  if (path == nullptr) return step_result::refused;
  step_result step = open_parent(AT_FDCWD, path, std::strlen(path), place);
  if (step != step_result::done) return step;
  const int& folder = place.platform.folder;
  owned_bytes link_text;
  for (int hop = 0; hop <= most_links; ++hop) {
#if defined(__linux__)
    // Names under /proc are not what their link text says: the system resolves them.
    long type = 0;
    if (sys::file_system_type(folder, &type) != 0) return step_result::failed;
    if (type == proc_file_system) return open_resolved_by_system(place);
#endif
    struct stat status {};
    if (sys::fstat_at(folder, place.name.text(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return failure_of_name(errno);
      // Nothing there, or a dangling link's target to be created.
      place.kind = destination_kind::missing;
      return check_folder_flags(folder, place.folder_keeps_names);
    }
    if (S_ISLNK(status.st_mode)) {
      // Its target replaces it; the link itself stays as it is.
      step = check_link_owner(folder, status);
      if (step == step_result::done) step = read_link(place, status, link_text);
      if (step == step_result::done) step = open_parent(folder, link_text.text(), link_text.size(), place);
      if (step != step_result::done) return step;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return step_result::refused;
    }
    // Asked without opening it, so that file watchers see no write to a file that did not
    // change; by the effective user, as an open would be.
    if (sys::access_at(folder, place.name.text(), W_OK, AT_EACCESS) != 0) return failure_of_name(errno);
    // Messages and texels would overwrite each other.
    if (is_standard_output(status)) return step_result::refused;
    place.kind = destination_kind::in_place;
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) return step_result::done;
    place.platform.owner = static_cast<long long>(status.st_uid);
    place.platform.group = static_cast<long long>(status.st_gid);
    place.platform.mode = static_cast<unsigned>(status.st_mode & 07777);
    // Only root can give a new file to another user: known now, so no temporary is made.
    const uid_t runner = sys::effective_user();
    if (runner != 0 && status.st_uid != runner) return step_result::done;
    bool mounted = false;
    bool gone = false;
    step = check_mount_point(place, status, mounted, gone);
    if (step != step_result::done || mounted) return step;
    if (gone) {
      place.kind = destination_kind::missing;
      return check_folder_flags(folder, place.folder_keeps_names);
    }
    step = check_folder_flags(folder, place.folder_keeps_names);
    if (step != step_result::done || !place.folder_keeps_names) return step;
    // What may not be read cannot be carried over: such a file is written in place.
    step = read_carried_attributes(place, gone);
    if (step == step_result::refused) return step_result::done;
    if (step == step_result::done) place.kind = gone ? destination_kind::missing : destination_kind::replaceable;
    return step;
  }
  return step_result::refused;
}

}  // namespace tinctor
