// Reading the old file's owner, group, access-control list, user.* attributes and mode, and
// giving them to the replacement.
#include "store/posix/carried_attributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "store/posix/error_meaning.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor::posix {

namespace {

constexpr const char* access_list_name = "system.posix_acl_access";
constexpr char user_prefix[] = "user.";

// "No such attribute here", or a file system with none at all.
bool is_none(int error) { return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP; }

// Reads the destination's extended attributes: by the folder's descriptor under /proc, so that
// no right to read the file itself is needed, or, where there is no /proc, through the file.
class attribute_reader {
 public:
  explicit attribute_reader(const destination_place& place) : place_(place) {}
  attribute_reader(const attribute_reader&) = delete;
  attribute_reader& operator=(const attribute_reader&) = delete;
  ~attribute_reader() {
    if (file_ >= 0) sys::close(file_);
  }

  bool begin() {
    char prefix[48];
    const int length = std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d/", place_.platform.folder);
    if (length <= 0 || !path_.reserve(static_cast<std::size_t>(length) + place_.name.size())) return false;
    path_.assign(prefix, static_cast<std::size_t>(length));
    std::memcpy(path_.data() + length, place_.name.data(), place_.name.size() + 1);
    path_.set_size(static_cast<std::size_t>(length) + place_.name.size());
    return true;
  }
  ssize_t get(const char* name, void* value, std::size_t size) {
    return ask([&](const char* path) { return sys::lgetxattr(path, name, value, size); },
               [&](int file) { return sys::fgetxattr(file, name, value, size); });
  }
  ssize_t list(char* names, std::size_t size) {
    return ask([&](const char* path) { return sys::llistxattr(path, names, size); },
               [&](int file) { return sys::flistxattr(file, names, size); });
  }

 private:
  template <typename ByPath, typename ByFile>
  ssize_t ask(ByPath by_path, ByFile by_file) {
    if (!through_file_) {
      const ssize_t got = by_path(path_.text());
      if (got >= 0 || errno != ENOENT) return got;
      // No /proc (or no file: the open tells which).
      through_file_ = true;
      file_ = sys::open_at(place_.platform.folder, place_.name.text(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file_ < 0) open_error_ = errno;
    }
    if (file_ < 0) {
      errno = open_error_;
      return -1;
    }
    return by_file(file_);
  }

  const destination_place& place_;
  owned_bytes path_;
  bool through_file_ = false;
  int file_ = -1;
  int open_error_ = 0;
};

// What a failed read of an attribute means: the file cannot be reached by its name, or the
// system failed. ENOENT, the file gone, is told apart by the caller.
step_result failure_of_read(int error) { return failure_of_name(error); }

// One attribute's value into `value` (empty where the file has none): done, or the failure.
step_result read_value(attribute_reader& reader, const char* name, owned_bytes& value) {
  value.clear();
  // ERANGE: it grew between the two calls.
  for (int attempt = 0; attempt < 4; ++attempt) {
    ssize_t size = reader.get(name, nullptr, 0);
    if (size > 0) {
      if (!value.reserve(static_cast<std::size_t>(size))) return step_result::no_memory;
      size = reader.get(name, value.data(), static_cast<std::size_t>(size));
    }
    if (size >= 0) {
      value.set_size(static_cast<std::size_t>(size));
      return step_result::done;
    }
    if (is_none(errno)) return step_result::done;
    if (errno != ERANGE) return failure_of_read(errno);
  }
  return step_result::failed;
}

// Every user.* attribute, as name, zero, four bytes of length (low first) and value, one after
// the other.
step_result read_user_attributes(attribute_reader& reader, owned_bytes& kept) {
  kept.clear();
  owned_bytes names;
  ssize_t size = -1;
  for (int attempt = 0; attempt < 4 && size < 0; ++attempt) {
    size = reader.list(nullptr, 0);
    if (size < 0) return is_none(errno) ? step_result::done : failure_of_read(errno);
    if (size == 0) return step_result::done;
    if (!names.reserve(static_cast<std::size_t>(size))) return step_result::no_memory;
    size = reader.list(names.text(), static_cast<std::size_t>(size));
    if (size < 0 && is_none(errno)) return step_result::done;
    if (size < 0 && errno != ERANGE) return failure_of_read(errno);
  }
  if (size < 0) return step_result::failed;
  owned_bytes value;
  std::size_t used = 0;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.text() + at;
    const std::size_t length = strnlen(name, static_cast<std::size_t>(size) - at);
    at += length + 1;
    if (std::strncmp(name, user_prefix, sizeof user_prefix - 1) != 0) continue;
    const step_result read = read_value(reader, name, value);
    if (read != step_result::done) return read;
    const std::size_t entry = length + 1 + 4 + value.size();
    if (!kept.reserve(used + entry)) return step_result::no_memory;
    unsigned char* out = kept.data() + used;
    std::memcpy(out, name, length + 1);
    for (std::size_t b = 0; b < 4; ++b) out[length + 1 + b] = static_cast<unsigned char>(value.size() >> (8u * b));
    if (!value.empty()) std::memcpy(out + length + 5, value.data(), value.size());
    used += entry;
    kept.set_size(used);
  }
  return step_result::done;
}

// The user.* attributes kept by read_user_attributes(), given to `file`.
step_result give_user_attributes(int file, const owned_bytes& kept) {
  for (std::size_t at = 0; at < kept.size();) {
    const char* name = kept.text() + at;
    const std::size_t length = std::strlen(name);
    const unsigned char* size_bytes = kept.data() + at + length + 1;
    std::size_t size = 0;
    for (unsigned b = 0; b < 4; ++b) size |= static_cast<std::size_t>(size_bytes[b]) << (8 * b);
    if (sys::fsetxattr(file, name, size_bytes + 4, size, 0) != 0) return failure_of_attribute(errno);
    at += length + 5 + size;
  }
  return step_result::done;
}

}  // namespace

step_result read_carried_attributes(destination_place& place, bool& gone) {
  gone = false;
#if defined(__linux__)
  attribute_reader reader(place);
  if (!reader.begin()) return step_result::no_memory;
  step_result read = read_value(reader, access_list_name, place.platform.access_list);
  if (read == step_result::done) read = read_user_attributes(reader, place.platform.user_attributes);
  // Gone between its status and now: a new destination, as a plain create would make it.
  if (read != step_result::done && errno == ENOENT) {
    gone = true;
    return step_result::done;
  }
  return read;
#else
  place.platform.access_list.clear();
  place.platform.user_attributes.clear();
  return step_result::done;
#endif
}

step_result give_mode(int file, mode_t mode) {
  if (sys::fchmod(file, mode) == 0) return step_result::done;
  const step_result refused = failure_of_attribute(errno);
  struct stat status {};
  if (refused == step_result::refused && sys::fstat(file, &status) == 0 &&
      (status.st_mode & 07777) == mode) {
    return step_result::done;
  }
  return refused;
}

// The old file's owner and group, then its list (or none) and user.* attributes, then its
// mode: chown clears the set-ID bits, so the mode comes last; the list comes before the bits
// that open the file.
step_result give_attributes(int file, const destination_place& place) {
  struct stat status {};
  if (sys::fstat(file, &status) != 0) return step_result::failed;
  const auto owner = static_cast<uid_t>(place.platform.owner);
  const auto group = static_cast<gid_t>(place.platform.group);
  if ((status.st_uid != owner || status.st_gid != group) &&
      sys::fchown(file, status.st_uid != owner ? owner : static_cast<uid_t>(-1),
                  status.st_gid != group ? group : static_cast<gid_t>(-1)) != 0) {
    return failure_of_attribute(errno);
  }
#if defined(__linux__)
  const owned_bytes& list = place.platform.access_list;
  if (!list.empty()) {
    if (sys::fsetxattr(file, access_list_name, list.data(), list.size(), 0) != 0) {
      return failure_of_attribute(errno);
    }
  } else if (sys::fremovexattr(file, access_list_name) != 0 && !is_none(errno)) {
    // A list inherited from the folder's default, which the old file did not have.
    return failure_of_attribute(errno);
  }
  const step_result users = give_user_attributes(file, place.platform.user_attributes);
  if (users != step_result::done) return users;
#endif
  return give_mode(file, static_cast<mode_t>(place.platform.mode));
}

}  // namespace tinctor::posix
