#include "import/import_options.hpp"

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "companion/whole_number.hpp"

namespace tinctor {

const char* const usage_line = "usage: tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]... (tinctor-import --help lists them)\n";

namespace {

// What follows an option's `=`.
enum class value_kind {
  none,    // a flag: nothing may follow
  choice,  // one of the row's words
  number,  // a whole number from 1 to the row's `most`
  format,  // a name of the texture formats' table
  file,    // any name but an empty one
};

struct choice_row {
  const char* value;
  const char* help;
};

// What an option's value is handed to its row's `take` as: a choice's or a format's index,
// the number, or for a file its name (`text`, which every kind also gets).
struct taken_value {
  std::uint64_t number;
  const char* text;
};

struct option_row {
  const char* name;         // as typed, before any `=`
  value_kind kind;
  const char* placeholder;  // the value's name in --help, for number, format and file
  const choice_row* choices;
  std::size_t choice_count;
  std::uint64_t most;       // the largest number taken
  const char* help;         // lines joined by '\n'; for a choice, each choice has its own
  command asks;             // command::import but for --help and --version
  void (*take)(import_options& options, taken_value value);
};

constexpr choice_row dark_choices[] = {
    {"raise", "in TINCTOR's source, opaque pixels darker than 8 in all three\n"
              "components become 8,8,8, the darkest grey that stays opaque (the\n"
              "default); texels keep them opaque"},
    {"key", "they are kept, and become the transparent texel"},
};
constexpr choice_row dither_choices[] = {
    {"none", "each pixel on its own (the default)"},
    {"ordered", "an 8 x 8 ordered dither to the format's levels, anchored at the\n"
                "top-left corner, so that a texture tiles without a seam"},
    {"diffuse", "error diffusion to those levels (serpentine, the same bytes everywhere)"},
};
constexpr choice_row round_choices[] = {
    {"truncate", "each component's top bits, as TINCTOR keeps them (the default)"},
    {"nearest", "each component to the nearest level the console shows"},
};

template <std::size_t count>
constexpr std::size_t size_of(const choice_row (&)[count]) {
  return count;
}

void nothing(import_options&, taken_value) {}

// The rows in the order --help lists them. `--` ends the options before any row is looked at;
// its row is here for --help alone.
const option_row option_rows[] = {
    {"--texels", value_kind::none, nullptr, nullptr, 0, 0,
     "write the texels themselves, as TINCTOR makes them, opaque black\n"
     "kept (--format=rgba16)", command::import,
     [](import_options& o, taken_value) {
       o.texels = true;
       o.format = texture_format::rgba16;
     }},
    {"--format", value_kind::format, "NAME", nullptr, 0, 0, "write texels in the texture format NAME:",
     command::import,
     [](import_options& o, taken_value v) {
       o.texels = true;
       o.format = texture_formats[v.number].format;
     }},
    {"--palette", value_kind::file, "FILE", nullptr, 0, 0,
     "the palette of ci4 and ci8, by default OUT followed by .pal; several\n"
     "PICTURE OUT pairs share it",
     command::import, [](import_options& o, taken_value v) { o.palette = v.text; }},
    {"--dark", value_kind::choice, nullptr, dark_choices, size_of(dark_choices), 0, nullptr, command::import,
     [](import_options& o, taken_value v) { o.decode.rule = v.number == 0 ? dark_rule::raise : dark_rule::key; }},
    {"--dither", value_kind::choice, nullptr, dither_choices, size_of(dither_choices), 0, nullptr, command::import,
     [](import_options& o, taken_value v) {
       constexpr dither_mode modes[] = {dither_mode::none, dither_mode::ordered, dither_mode::diffuse};
       o.decode.tone.dither = modes[v.number];
     }},
    {"--round", value_kind::choice, nullptr, round_choices, size_of(round_choices), 0, nullptr, command::import,
     [](import_options& o, taken_value v) {
       o.decode.tone.round = v.number == 0 ? rounding::truncate : rounding::nearest;
     }},
    {"--verbose", value_kind::none, nullptr, nullptr, 0, 0, "say how many dark pixels were raised or keyed", command::import,
     [](import_options& o, taken_value) { o.verbose = true; }},
    {"--max-texels", value_kind::number, "N", nullptr, 0, largest_picture, "refuse a picture of more than N pixels",
     command::import, [](import_options& o, taken_value v) { o.checks.most_texels = v.number; }},
    {"--power-of-two", value_kind::none, nullptr, nullptr, 0, 0, "refuse a picture whose sides are not powers of two",
     command::import, [](import_options& o, taken_value) { o.checks.power_of_two = true; }},
    {"--fit", value_kind::none, nullptr, nullptr, 0, 0,
     "refuse a texture that does not fit the console's 4 KiB texture\n"
     "memory in its format",
     command::import, [](import_options& o, taken_value) { o.fit = true; }},
    {"--", value_kind::none, nullptr, nullptr, 0, 0, "end the options", command::import, nothing},
    {"--help", value_kind::none, nullptr, nullptr, 0, 0, "show this text", command::help, nothing},
    {"--version", value_kind::none, nullptr, nullptr, 0, 0, "show the version", command::version, nothing},
};

bool is(const char* text, const char* other) { return std::strcmp(text, other) == 0; }

// The row whose name `text` is, alone or before an `=`.
const option_row* find_row(const char* text) {
  const char* equals = std::strchr(text, '=');
  const std::size_t length = equals != nullptr ? static_cast<std::size_t>(equals - text) : std::strlen(text);
  for (const option_row& row : option_rows) {
    if (std::strlen(row.name) == length && std::strncmp(row.name, text, length) == 0) return &row;
  }
  return nullptr;
}

// Whether `row` takes `text` after its `=`, and as what.
bool accepts(const option_row& row, const char* text, taken_value& value) {
  value = {0, text};
  switch (row.kind) {
    case value_kind::none:
      return false;
    case value_kind::choice:
      for (std::size_t i = 0; i < row.choice_count; ++i) {
        if (is(text, row.choices[i].value)) {
          value.number = i;
          return true;
        }
      }
      return false;
    case value_kind::number:
      value.number = whole_number(text, row.most);
      return value.number != 0;
    case value_kind::format:
      if (const format_facts* facts = find_format(text)) {
        value.number = static_cast<std::uint64_t>(facts - texture_formats);
        return true;
      }
      return false;
    case value_kind::file:
      return *text != '\0';
  }
  return false;
}

// "a, b or c", for a message.
template <typename Name>
std::string spelt_out(std::size_t count, Name name) {
  std::string words;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) words += i + 1 == count ? " or " : ", ";
    words += name(i);
  }
  return words;
}

// What a row takes, for the message that names a value not taken.
std::string values_of(const option_row& row) {
  switch (row.kind) {
    case value_kind::none:
      return "no value";
    case value_kind::choice:
      return spelt_out(row.choice_count, [&row](std::size_t i) { return row.choices[i].value; });
    case value_kind::number:
      return "a whole number from 1 to " + std::to_string(row.most);
    case value_kind::format:
      return spelt_out(std::size(texture_formats), [](std::size_t i) { return texture_formats[i].name; });
    case value_kind::file:
      return "a file name";
  }
  return "";
}

// One option, `next` the argument after it (nullptr at the end), for the hint where a space
// was typed for the `=`.
command take_option(const option_row& row, const char* text, const char* next, import_options& options,
                    std::string& slip) {
  const char* equals = std::strchr(text, '=');
  taken_value value = {0, nullptr};
  if (row.kind == value_kind::none) {
    if (equals != nullptr) {
      slip = std::string(text) + ": " + row.name + " takes no value";
      return command::usage;
    }
  } else if (equals == nullptr) {
    if (next != nullptr && accepts(row, next, value)) {
      slip = std::string(row.name) + " takes its value after '=': " + row.name + "=" + next;
    } else {
      slip = std::string(row.name) + " takes a value after '=': " + values_of(row);
    }
    return command::usage;
  } else if (!accepts(row, equals + 1, value)) {
    slip = std::string(text) + ": " + row.name + " takes " + values_of(row);
    return command::usage;
  }
  row.take(options, value);
  return row.asks;
}

bool is_indexed(texture_format format) { return facts_of(format).palette_size != 0; }

// One use of a name on the command line, for the check that nothing written is also read or
// written by another use.
struct named_use {
  std::string name;
  std::string role;
  bool written;
};

// Whether two names are one file: the same text, or two spellings of a file that exists
// (arguments are UTF-8 on every system).
bool same_file(const char* a, const char* b) {
  if (is(a, b)) return true;
  std::error_code failed;
  const bool same = std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), failed);
  return same && !failed;
}

// An OUT or the palette that is also another OUT, a PICTURE or the palette would have the
// file written twice, or read after it was replaced: refused before anything is read.
bool repeated_name(const import_options& options, std::string& slip) {
  std::vector<named_use> uses;
  for (const auto& pair : options.pictures) {
    uses.push_back({pair.first, std::string("a PICTURE"), false});
    uses.push_back({pair.second, std::string("the OUT of ") + pair.first, true});
  }
  if (options.palette != nullptr) {
    uses.push_back({options.palette, std::string("--palette"), true});
  } else if (options.texels && is_indexed(options.format)) {
    uses.push_back({std::string(options.pictures[0].second) + ".pal", std::string("its palette"), true});
  }
  for (std::size_t i = 0; i < uses.size(); ++i) {
    for (std::size_t j = i + 1; j < uses.size(); ++j) {
      if (!(uses[i].written || uses[j].written) || !same_file(uses[i].name.c_str(), uses[j].name.c_str())) continue;
      const std::string both = uses[i].role + " and " + uses[j].role;
      slip = uses[i].name == uses[j].name ? uses[i].name + " is named twice: " + both
                                          : uses[i].name + " and " + uses[j].name + " are the same file: " + both;
      return true;
    }
  }
  return false;
}

// The pairs once the options are known: each picture its output, several only where they
// can share one palette.
command take_pictures(char** names, std::size_t count, import_options& options, std::string& slip) {
  if (count % 2 != 0) {
    slip = std::string(names[count - 1]) + " has no OUT after it";
    return command::usage;
  }
  if (count > 2 && !(options.texels && is_indexed(options.format))) {
    slip = "several PICTURE OUT pairs share one palette: they need --format=ci4 or --format=ci8";
    return command::usage;
  }
  if (count > 2 && options.palette == nullptr) {
    slip = "several PICTURE OUT pairs share one palette: they need --palette=FILE";
    return command::usage;
  }
  if (options.palette != nullptr && !(options.texels && is_indexed(options.format))) {
    slip = "--palette is taken only with --format=ci4 or --format=ci8";
    return command::usage;
  }
  for (std::size_t i = 0; i < count; i += 2) options.pictures.emplace_back(names[i], names[i + 1]);
  return repeated_name(options, slip) ? command::usage : command::import;
}

void add_help_line(std::string& text, const std::string& left, const char* help) {
  constexpr std::size_t column = 20;
  text += "  " + left;
  text.append(left.size() + 2 < column ? column - 2 - left.size() : 1, ' ');
  for (const char* c = help; *c != '\0'; ++c) {
    text += *c;
    if (*c == '\n') text.append(column, ' ');
  }
  text += '\n';
}

}  // namespace

command parse_command_line(int argument_count, char** arguments, import_options& options, std::string& slip) {
  slip.clear();
  int i = 1;
  bool ended = false;
  for (; i < argument_count; ++i) {
    const char* text = arguments[i];
    if (is(text, "--")) {
      ended = true;
      ++i;
      break;
    }
    const option_row* row = find_row(text);
    // The last two are a picture and its output, whatever they start with, unless they are
    // options: a forgotten OUT is named as such, not taken for an option's file.
    if (row == nullptr && (text[0] != '-' || i >= argument_count - 2)) break;
    if (row == nullptr) {
      slip = std::string(text) + " is not an option";
      return command::usage;
    }
    const command asked = take_option(*row, text, i + 1 < argument_count ? arguments[i + 1] : nullptr, options, slip);
    if (asked != command::import) return asked;
  }
  if (!ended) {
    for (int j = i; j < argument_count; ++j) {
      if (is(arguments[j], "--") || find_row(arguments[j]) != nullptr) {
        slip = std::string(arguments[j]) + " comes after PICTURE OUT: the options go before them";
        return command::usage;
      }
    }
  }
  if (i >= argument_count) {
    if (argument_count > 1) slip = "no PICTURE OUT after the options";
    return command::usage;
  }
  return take_pictures(arguments + i, static_cast<std::size_t>(argument_count - i), options, slip);
}

std::string help_text() {
  std::string text =
      "usage: tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]...\n"
      "Turns a PNG picture into the headerless 24-bit RGB source of TINCTOR, or with --texels\n"
      "or --format into texels the console reads. OUT is replaced whole or not at all. Several\n"
      "PICTURE OUT pairs are taken by --format=ci4 or ci8 with --palette, sharing its palette.\n"
      "\n";
  for (const option_row& row : option_rows) {
    switch (row.kind) {
      case value_kind::none:
        add_help_line(text, row.name, row.help);
        break;
      case value_kind::choice:
        for (std::size_t i = 0; i < row.choice_count; ++i) {
          add_help_line(text, std::string(row.name) + "=" + row.choices[i].value, row.choices[i].help);
        }
        break;
      case value_kind::format: {
        std::string help = std::string(row.help) + "\n";
        for (const format_facts& facts : texture_formats) help += std::string(facts.name) + " ";
        help.pop_back();
        add_help_line(text, std::string(row.name) + "=" + row.placeholder, help.c_str());
        break;
      }
      case value_kind::number:
      case value_kind::file:
        add_help_line(text, std::string(row.name) + "=" + row.placeholder, row.help);
        break;
    }
  }
  text += "\nExit status: 0 done, 1 failed (one line on standard error), 2 wrong arguments.\n";
  return text;
}

}  // namespace tinctor
