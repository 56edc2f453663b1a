// What starting the tool means on every system; the system-specific part is beside it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "launch.hpp"

namespace launch {

std::string read_file(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string capture_path(const options& o, const char* which) {
  return o.directory + "/../" + which + ".captured";
}

outcome run(const options& o) {
  outcome result = finish(start(o));
  result.standard_output = read_file(capture_path(o, "stdout"));
  result.standard_error = read_file(capture_path(o, "stderr"));
  return result;
}

}  // namespace launch
