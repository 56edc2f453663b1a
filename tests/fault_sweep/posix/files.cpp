// The files of the sweep's runs on POSIX systems: modes, owners, access lists and a user
// attribute that a replacement must carry over, and what may stay in TMPDIR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "fault_sweep/sweep.hpp"
#include "no_unnamed_files.hpp"
#include "support/files.hpp"

namespace sweep {

namespace {

// Someone other than the runner.
constexpr uid_t other_user = 65534;
constexpr gid_t other_group = 65534;

constexpr const char* access_list_name = "system.posix_acl_access";

// An access list as the system stores it: owner rw, one more user r, group r, mask r, others
// nothing, which is mode 0640.
std::string access_list_for_other_user() {
  std::string list;
  const auto put = [&list](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFFu);
  };
  const std::uint32_t no_id = 0xFFFFFFFFu;
  put(2, 4);  // version
  for (const auto& entry : {std::array<std::uint32_t, 3>{0x01, 6, no_id},
                            std::array<std::uint32_t, 3>{0x02, 4, other_user},
                            std::array<std::uint32_t, 3>{0x04, 4, no_id},
                            std::array<std::uint32_t, 3>{0x10, 4, no_id},
                            std::array<std::uint32_t, 3>{0x20, 0, no_id}}) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return list;
}

// The file's user.tinctor attribute, empty where it has none.
std::string user_attribute_of(const std::string& path) {
#if defined(__linux__)
  char value[64];
  const ssize_t size = ::getxattr(path.c_str(), "user.tinctor", value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
#else
  (void)path;
  return {};
#endif
}

}  // namespace

std::string skip_reason(const scenario& s, const std::string& source_path) {
  if (s.without_unnamed_files && !fixtures::can_refuse_unnamed_files()) {
    return "cannot make this system refuse unnamed files (a seccomp filter)";
  }
  if (s.old_attributes == attributes::another_users_set_id && ::geteuid() != 0) {
    return "needs root to give the destination to another user";
  }
  if (s.old_attributes == attributes::access_list) {
#if defined(__linux__)
    const std::string list = access_list_for_other_user();
    const bool kept = ::setxattr(source_path.c_str(), access_list_name, list.data(), list.size(), 0) == 0;
    const int error = errno;
    ::removexattr(source_path.c_str(), access_list_name);
    if (!kept) return std::string("this file system keeps no access lists: ") + std::strerror(error);
#else
    (void)source_path;
    return "access lists are set here through Linux's interface only";
#endif
  }
  return "";
}

fs::path make_root(const scenario&) {
  char pattern[] = "/tmp/tinctor-fault-sweep-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  return made != nullptr ? fs::path(made) : fs::path();
}

// The mode exactly, whatever the umask.
bool write_file(const fs::path& path, const std::string& content, mode_t mode) {
  return support::write_file(path.u8string(), content) && ::chmod(path.c_str(), mode) == 0;
}

file_facts facts_of(const std::string& path) {
  file_facts facts;
  struct stat status {};
  facts.exists = ::stat(path.c_str(), &status) == 0;
  facts.id = static_cast<std::uint64_t>(status.st_ino);
  facts.links = static_cast<std::uint64_t>(status.st_nlink);
  facts.owner = static_cast<std::uint32_t>(status.st_uid);
  facts.group = static_cast<std::uint32_t>(status.st_gid);
  facts.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  return facts;
}

std::string access_list_of(const std::string& path) {
#if defined(__linux__)
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), access_list_name, value, sizeof value);
  return size > 0 ? std::string(value, static_cast<std::size_t>(size)) : std::string();
#else
  (void)path;
  return {};
#endif
}

bool give_old_attributes(const std::string& path, const scenario& s) {
  if (s.old_attributes == attributes::another_users_set_id) {
    // A change of owner clears the set-ID bit, so the mode comes after it.
    if (::chown(path.c_str(), other_user, other_group) != 0 || ::chmod(path.c_str(), s.old_mode) != 0) {
      return false;
    }
  }
#if defined(__linux__)
  if (s.old_attributes == attributes::access_list) {
    const std::string list = access_list_for_other_user();
    if (::setxattr(path.c_str(), access_list_name, list.data(), list.size(), 0) != 0) return false;
    // A user attribute beside the list, which a replacement carries as it carries the list.
    if (::setxattr(path.c_str(), "user.tinctor", "kept", 4, 0) != 0) return false;
  }
#endif
  return true;
}

std::string attributes_of(const std::string& path, const file_facts& facts) {
  std::ostringstream s;
  s << "owner " << facts.owner << ", group " << facts.group << ", mode " << std::oct << facts.mode << std::dec
    << ", access list of " << access_list_of(path).size() << " bytes, user attribute ["
    << user_attribute_of(path) << "]";
  return s.str();
}

std::string expected_attributes(const scenario& s, bool created, const file_facts&, std::size_t old_list_size) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const bool other = s.old_attributes == attributes::another_users_set_id;
  const uid_t owner = created ? ::geteuid() : other ? other_user : ::geteuid();
  const gid_t group = created ? ::getegid() : other ? other_group : ::getegid();
  const mode_t mode = created ? (0666 & ~mask) : s.old_mode;
  std::ostringstream out;
  out << "owner " << owner << ", group " << group << ", mode " << std::oct << (mode & 07777) << std::dec
      << ", access list of " << (created ? 0 : old_list_size) << " bytes, user attribute ["
      << (!created && s.old_attributes == attributes::access_list ? "kept" : "") << "]";
  return out.str();
}

bool scratch_may_remain(const fs::path& name, const sys::fault& planned, const scenario& s) {
  std::error_code e;
  return planned.which == call::unlinkat && s.without_unnamed_files && fs::file_size(name, e) == 0 && !e;
}

}  // namespace sweep
