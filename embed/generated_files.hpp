// The text of the generated header, table and bytes: the one place that says what a game sees
// of its textures, for CMake and make alike.
#ifndef TINCTOR_EMBED_GENERATED_FILES_HPP
#define TINCTOR_EMBED_GENERATED_FILES_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "import/texture_format.hpp"

namespace tinctor {

struct embedded_palette {
  std::string id;    // its array
  std::string path;  // its file
  unsigned entries = 0;
};

struct embedded_texture {
  std::string name;  // as the table gives it
  std::string id;    // its array; its constants are this followed by _width, _height...
  const format_facts* format = nullptr;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t size = 0;  // bytes
  std::string converted;   // its file
  int palette = -1;        // in the library's palettes, or -1
};

struct embedded_library {
  std::string name;         // a C identifier
  std::string header_file;  // the header's own file name, which the table includes
  std::vector<embedded_texture> textures;
  std::vector<embedded_palette> palettes;
};

// NAME_ followed by `text` with every byte other than an ASCII letter, digit or underscore made
// an underscore, as CMake's MAKE_C_IDENTIFIER makes it after the library's name.
std::string identifier_of(const std::string& library, const std::string& text);

// Identifiers every header declares whatever its textures, and the library's own arrays.
std::vector<std::string> reserved_identifiers(const std::string& library);

std::string header_text(const embedded_library& library);
// The table, and with `with_bytes` the bytes before it, in one file.
std::string table_text(const embedded_library& library, bool with_bytes);
std::string bytes_text(const embedded_library& library);

}  // namespace tinctor

#endif
