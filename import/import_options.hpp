// The importer's command line: the options, in any order before the picture and the output.
#ifndef TINCTOR_IMPORT_IMPORT_OPTIONS_HPP
#define TINCTOR_IMPORT_IMPORT_OPTIONS_HPP

#include <cstdint>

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
  bool texels = false;   // texels (TINCTOR's, or of --format) instead of TINCTOR's source
  texture_format format = texture_format::rgba16;
  bool fit = false;  // refuse what does not fit the console's texture memory in its format
  bool verbose = false;  // the count of dark pixels raised, which a build log does not want
  texture_checks checks;
  const char* picture = nullptr;
  const char* output = nullptr;
};

enum class command { import, help, version, usage };

// Every argument before the last two is an option; `--` may end them, for a script that cannot
// tell what its names start with. The last two are the picture and the output, whatever they
// start with. `--help` or `--version` alone, or among the options, asks for that text.
command parse_command_line(int argument_count, char** arguments, import_options& options);

// The line for wrong arguments, and the whole text of --help.
extern const char* const usage_line;
extern const char* const help_text;

}  // namespace tinctor

#endif
