#include "support/files.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace support {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  // Names are UTF-8 here, as the programs take them, on Windows too.
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& content) {
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(folder))) {
    names.push_back(entry.path().filename().u8string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string fresh_folder(const std::string& root, const std::string& name) {
  static unsigned made = 0;
  const fs::path work = fs::path(root) / (name + "-" + std::to_string(++made)) / "work";
  std::error_code e;
  if (!fs::create_directories(work, e)) return {};
  fs::permissions(work, fs::perms::all, e);
  return work.string();
}

}  // namespace support
