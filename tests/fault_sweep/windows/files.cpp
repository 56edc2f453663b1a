// The files of the sweep's runs on Windows: no owners or modes, the attributes a plain create
// does not give, and nothing that may stay in the folder for temporary files.
#include <windows.h>

#include <fstream>
#include <sstream>

#include "fault_sweep/sweep.hpp"
#include "support/files.hpp"

namespace sweep {

std::string skip_reason(const scenario& s, const std::string&) {
  if (s.without_unnamed_files) return "Windows has no unnamed files: every run there takes the named temporary";
  if (s.old_attributes == attributes::another_users_set_id) return "owners and set-ID bits are POSIX's";
  if (s.old_attributes == attributes::access_list) return "access lists are set here through Linux's interface only";
  if (s.through_link) {
    return "symbolic links need a right on Windows that the tests do not have, and wine makes none";
  }
  return "";
}

fs::path make_root(const scenario& s) {
  const fs::path root = fs::temp_directory_path() /
                        ("tinctor-fault-sweep-" + std::to_string(GetCurrentProcessId()) + "-" + s.name);
  std::error_code e;
  fs::remove_all(root, e);
  return fs::create_directories(root, e) ? root : fs::path();
}

// Windows has no mode bits to give.
bool write_file(const fs::path& path, const std::string& content, mode_t) { return support::write_file(path.u8string(), content); }

file_facts facts_of(const std::string& path) {
  file_facts facts;
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return facts;
  BY_HANDLE_FILE_INFORMATION information{};
  facts.exists = GetFileInformationByHandle(h, &information) != 0;
  CloseHandle(h);
  facts.id = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  facts.links = information.nNumberOfLinks;
  // Those a plain create does not give, and a scratch file has.
  facts.mode = information.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY);
  return facts;
}

std::string access_list_of(const std::string&) { return {}; }

bool give_old_attributes(const std::string&, const scenario&) { return true; }

std::string attributes_of(const std::string&, const file_facts& facts) {
  std::ostringstream s;
  s << "attributes " << std::hex << facts.mode;
  return s.str();
}

std::string expected_attributes(const scenario&, bool created, const file_facts& old, std::size_t) {
  std::ostringstream out;
  out << "attributes " << std::hex << (created ? 0 : old.mode);
  return out.str();
}

bool scratch_may_remain(const fs::path&, const sys::fault&, const scenario&) { return false; }

}  // namespace sweep
