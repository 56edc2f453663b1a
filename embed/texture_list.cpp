#include "embed/texture_list.hpp"

#include "companion/whole_number.hpp"

namespace tinctor {

namespace {

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

bool read_texture_list(const std::string& text, std::vector<listed_texture>& textures, std::string& problem) {
  std::string::size_type start = 0;
  unsigned number = 0;
  while (start < text.size()) {
    std::string::size_type end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> fields = fields_of(text.substr(start, end - start));
    start = end + 1;
    ++number;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (fields.size() < 4 || fields.size() > 7) {
      problem = where + "not 4 to 7 fields separated by tabs";
      return false;
    }
    listed_texture texture;
    texture.name = fields[0];
    texture.format = find_format(fields[1].c_str());
    texture.converted = fields[2];
    texture.source = fields[3];
    if (texture.name.empty() || texture.converted.empty() || texture.source.empty()) {
      problem = where + "a texture needs its name, its file and its source";
      return false;
    }
    if (texture.format == nullptr) {
      problem = where + "'" + fields[1] + "' is not a texture format";
      return false;
    }
    if (fields.size() > 4 && !fields[4].empty()) {
      texture.width = whole_number(fields[4].c_str(), UINT32_MAX);
      if (texture.width == 0) {
        problem = where + "the width '" + fields[4] + "' is not a number of pixels";
        return false;
      }
    }
    if (fields.size() > 5) texture.palette = fields[5];
    if (fields.size() > 6) texture.palette_name = fields[6];
    textures.push_back(texture);
  }
  return true;
}

}  // namespace tinctor
