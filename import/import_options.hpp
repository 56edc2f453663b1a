// The importer's command line: the options, in any order before the pictures and their outputs.
#ifndef TINCTOR_IMPORT_IMPORT_OPTIONS_HPP
#define TINCTOR_IMPORT_IMPORT_OPTIONS_HPP

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "import/decode_picture.hpp"
#include "import/texture_format.hpp"

namespace tinctor {

// What a texture must be for the console it is meant for, checked before anything is written.
struct texture_checks {
  std::uint64_t most_texels = 0;  // 0: no limit
  bool power_of_two = false;
};

struct import_options {
  decode_settings decode;
  bool texels = false;  // texels in `format` instead of TINCTOR's source: --texels or any --format
  texture_format format = texture_format::rgba16;
  bool fit = false;                // refuse a texture beyond the console's texture memory
  const char* palette = nullptr;   // ci4 and ci8; nullptr: the first OUT followed by ".pal"
  bool verbose = false;            // the count of dark pixels raised, which a build log does not want
  texture_checks checks;
  // PICTURE OUT, in the order given; at least one, several only for a shared palette.
  std::vector<std::pair<const char*, const char*>> pictures;
};

enum class command { import, help, version, usage };

// The options come first; `--` may end them, for a script that cannot tell what its names
// start with. The last two arguments are a picture and its output whatever they start with,
// unless they are options of this table. `--help` or `--version` among the options asks for
// that text. For command::usage, `slip` is the line naming the argument not taken (without
// the program's name), or empty when there were no arguments at all.
command parse_command_line(int argument_count, char** arguments, import_options& options, std::string& slip);

// The line for wrong arguments, and the whole text of --help, made from the options' table.
extern const char* const usage_line;
std::string help_text();

}  // namespace tinctor

#endif
