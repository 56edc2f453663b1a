#include "import/import_options.hpp"

#include <cstring>

#include "companion/whole_number.hpp"

namespace tinctor {

const char* const usage_line = "usage: tinctor-import [OPTION]... PICTURE OUT (tinctor-import --help lists them)\n";

const char* const help_text =
    "usage: tinctor-import [OPTION]... PICTURE OUT\n"
    "Turns a PNG picture into the headerless 24-bit RGB source of TINCTOR, or with --texels\n"
    "into the 16-bit texels TINCTOR would make of it. OUT is replaced whole or not at all.\n"
    "\n"
    "  --texels          write the texels themselves\n"
    "  --dark=raise      opaque pixels darker than 8 in all three components become 8,8,8,\n"
    "                    the darkest grey that stays opaque (the default)\n"
    "  --dark=key        they are kept, and become the transparent texel\n"
    "  --dither=none     each pixel on its own (the default)\n"
    "  --dither=ordered  an 8 x 8 ordered dither to the console's 5-bit levels, anchored at\n"
    "                    the top-left corner, so that a texture tiles without a seam\n"
    "  --dither=diffuse  error diffusion to those levels (serpentine, the same bytes everywhere)\n"
    "  --round=truncate  each component's top five bits, as TINCTOR keeps them (the default)\n"
    "  --round=nearest   each component to the nearest level the console shows\n"
    "  --verbose         say how many dark pixels were raised\n"
    "  --max-texels=N    refuse a picture of more than N pixels\n"
    "  --power-of-two    refuse a picture whose sides are not powers of two\n"
    "  --                end the options\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 done, 1 failed (one line on standard error), 2 wrong arguments.\n";

namespace {

bool starts_with(const char* text, const char* start, const char*& rest) {
  const std::size_t length = std::strlen(start);
  if (std::strncmp(text, start, length) != 0) return false;
  rest = text + length;
  return true;
}

bool is(const char* text, const char* option) { return std::strcmp(text, option) == 0; }

command parse_option(const char* text, import_options& options) {
  const char* value = nullptr;
  if (is(text, "--dark=raise")) {
    options.decode.rule = dark_rule::raise;
  } else if (is(text, "--dark=key")) {
    options.decode.rule = dark_rule::key;
  } else if (is(text, "--texels")) {
    options.texels = true;
  } else if (is(text, "--dither=none")) {
    options.decode.tone.dither = dither_mode::none;
  } else if (is(text, "--dither=ordered")) {
    options.decode.tone.dither = dither_mode::ordered;
  } else if (is(text, "--dither=diffuse")) {
    options.decode.tone.dither = dither_mode::diffuse;
  } else if (is(text, "--round=truncate")) {
    options.decode.tone.round = rounding::truncate;
  } else if (is(text, "--round=nearest")) {
    options.decode.tone.round = rounding::nearest;
  } else if (is(text, "--verbose")) {
    options.verbose = true;
  } else if (is(text, "--power-of-two")) {
    options.checks.power_of_two = true;
  } else if (starts_with(text, "--max-texels=", value)) {
    options.checks.most_texels = whole_number(value, largest_picture);
    if (options.checks.most_texels == 0) return command::usage;
  } else if (is(text, "--help")) {
    return command::help;
  } else if (is(text, "--version")) {
    return command::version;
  } else {
    return command::usage;
  }
  return command::import;
}

}  // namespace

command parse_command_line(int argument_count, char** arguments, import_options& options) {
  if (argument_count == 2) {
    const command asked = parse_option(arguments[1], options);
    return asked == command::help || asked == command::version ? asked : command::usage;
  }
  if (argument_count < 3) return command::usage;
  for (int i = 1; i < argument_count - 2; ++i) {
    if (is(arguments[i], "--") && i == argument_count - 3) break;
    const command asked = parse_option(arguments[i], options);
    if (asked != command::import) return asked;
  }
  options.picture = arguments[argument_count - 2];
  options.output = arguments[argument_count - 1];
  return command::import;
}

}  // namespace tinctor
