// Reading the old file's owner, group, access-control list and mode, and giving them to the
// replacement.
#include "store/posix/carried_attributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/posix/error_meaning.hpp"
#include "store/system_calls.hpp"

namespace tinctor::posix {

namespace {

#if defined(__linux__)
constexpr const char* access_list_name = "system.posix_acl_access";
#endif

}  // namespace

#if defined(__linux__)
// The file's access-control list, empty where it has none.
step_result read_access_list(const destination_place& place, owned_bytes& list) {
  list.clear();
  // By the folder's descriptor, so that no right to read the file itself is needed.
  char prefix[48];
  const int prefix_length = std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", place.platform.folder);
  owned_bytes path;
  if (prefix_length <= 0 || !path.reserve(static_cast<std::size_t>(prefix_length) + place.name.size())) {
    return step_result::no_memory;
  }
  path.assign(prefix, static_cast<std::size_t>(prefix_length));
  std::memcpy(path.data() + prefix_length, place.name.data(), place.name.size() + 1);
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = sys::lgetxattr(path.text(), access_list_name, nullptr, 0);
    int file = -1;
    if (size < 0 && errno == ENOENT) {
      // No /proc: through the file itself.
      file = sys::open_at(place.platform.folder, place.name.text(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file < 0) return is_refusal(errno) ? step_result::refused : failure_of_name(errno);
      size = sys::fgetxattr(file, access_list_name, nullptr, 0);
    }
    if (size > 0) {
      if (!list.reserve(static_cast<std::size_t>(size))) {
        if (file >= 0) sys::close(file);
        return step_result::no_memory;
      }
      size = file >= 0 ? sys::fgetxattr(file, access_list_name, list.data(), static_cast<std::size_t>(size))
                       : sys::lgetxattr(path.text(), access_list_name, list.data(), static_cast<std::size_t>(size));
    }
    const int error = errno;
    if (file >= 0) sys::close(file);
    if (size >= 0) {
      list.set_size(static_cast<std::size_t>(size));
      return step_result::done;
    }
    if (error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP) {
      list.set_size(0);
      return step_result::done;
    }
    // ERANGE: it grew between the two calls.
    if (error != ERANGE) return is_refusal(error) ? step_result::refused : step_result::failed;
  }
  return step_result::failed;
}
#else
step_result read_access_list(const destination_place&, owned_bytes& list) {
  list.clear();
  return step_result::done;
}
#endif

// The old file's owner and group, then its list (or none), then its mode: chown clears the
// set-ID bits, so the mode comes last; the list comes before the bits that open the file.
step_result give_attributes(int file, const destination_place& place) {
  struct stat status {};
  if (sys::fstat(file, &status) != 0) return step_result::failed;
  const auto owner = static_cast<uid_t>(place.platform.owner);
  const auto group = static_cast<gid_t>(place.platform.group);
  if ((status.st_uid != owner || status.st_gid != group) &&
      sys::fchown(file, status.st_uid != owner ? owner : static_cast<uid_t>(-1),
                  status.st_gid != group ? group : static_cast<gid_t>(-1)) != 0) {
    return failure_of_change(errno);
  }
#if defined(__linux__)
  if (!place.platform.access_list.empty()) {
    if (sys::fsetxattr(file, access_list_name, place.platform.access_list.data(), place.platform.access_list.size(), 0) != 0) {
      return failure_of_change(errno);
    }
  } else if (sys::fremovexattr(file, access_list_name) != 0 && errno != ENODATA &&
             errno != ENOTSUP && errno != EOPNOTSUPP) {
    // A list inherited from the folder's default, which the old file did not have.
    return failure_of_change(errno);
  }
#endif
  if (sys::fchmod(file, static_cast<mode_t>(place.platform.mode)) != 0) return failure_of_change(errno);
  return step_result::done;
}

}  // namespace tinctor::posix
