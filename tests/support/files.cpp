#include "support/files.hpp"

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

std::string fresh_folder(const std::string& root, const std::string& name) {
  static unsigned made = 0;
  const fs::path work = fs::path(root) / (name + "-" + std::to_string(++made)) / "work";
  std::error_code e;
  if (!fs::create_directories(work, e)) return {};
  fs::permissions(work, fs::perms::all, e);
  return work.string();
}

}  // namespace support
