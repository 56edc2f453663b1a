// Following a link as the kernel would: not one planted in a sticky world-writable folder.
#include "store/posix/protected_links.hpp"

#include <fcntl.h>

#include "store/posix/system_calls.hpp"

namespace tinctor::posix {

// Whether the kernel's protection against links planted in sticky world-writable folders is
// on. Where it cannot be told, it is taken to be on: the link is then refused.
namespace {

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

}  // namespace

// The kernel follows no link in a sticky world-writable folder whose owner is neither the
// follower nor the folder's owner; the tool, following links itself, does the same.
step_result check_link_owner(int folder, const struct stat& link) {
  struct stat parent {};
  if (sys::fstat(folder, &parent) != 0) return step_result::failed;
  const bool open_sticky = (parent.st_mode & S_ISVTX) != 0 && (parent.st_mode & S_IWOTH) != 0;
  if (!open_sticky || link.st_uid == parent.st_uid || link.st_uid == sys::effective_user()) {
    return step_result::done;
  }
  return links_protected() ? step_result::refused : step_result::done;
}

}  // namespace tinctor::posix
