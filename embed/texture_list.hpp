// The list tinctor-import --embed reads: one texture a line, its fields separated by tabs.
#ifndef TINCTOR_EMBED_TEXTURE_LIST_HPP
#define TINCTOR_EMBED_TEXTURE_LIST_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "import/texture_format.hpp"

namespace tinctor {

struct listed_texture {
  std::string name;       // in the table, and the source of its identifiers
  const format_facts* format = nullptr;
  std::string converted;  // the texture's file
  std::string source;     // a picture or raw pixels
  std::uint64_t width = 0;  // of raw pixels; 0 where not given
  std::string palette;       // the palette's file, or empty
  std::string palette_name;  // empty: the texture's own name
};

// The textures of `text`, or false with `problem` saying which line is wrong and why. An empty
// last line (the file ending in a line break) is no texture.
bool read_texture_list(const std::string& text, std::vector<listed_texture>& textures, std::string& problem);

}  // namespace tinctor

#endif
