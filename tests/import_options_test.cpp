// The importer's command line: what each set of arguments is taken as, and each argument
// slip named, end to end, with its exact message, its exit status and nothing written.
#include <gtest/gtest.h>
#include <png.h>

#include <cerrno>
#include <string>
#include <vector>

#include "companion_test.hpp"
#include "import/import_options.hpp"
#include "launch.hpp"
#include "test_pictures.hpp"

namespace {

using companion::fresh_folder;
using companion::names_in;
using companion::run_in;
using companion::write_file;

// The options as one line, every field that is not its default named, for a table.
std::string described(tinctor::command asked, const tinctor::import_options& o) {
  std::string text;
  switch (asked) {
    case tinctor::command::import:
      text = "import";
      break;
    case tinctor::command::help:
      return "help";
    case tinctor::command::version:
      return "version";
    case tinctor::command::usage:
      return "usage";
  }
  if (o.texels) text += std::string(" texels ") + tinctor::facts_of(o.format).name;
  if (!o.texels && o.format != tinctor::texture_format::rgba16) text += " a format without texels";
  if (o.fit) text += " fit";
  if (o.palette != nullptr) text += std::string(" palette=") + o.palette;
  if (o.verbose) text += " verbose";
  if (o.decode.rule == tinctor::dark_rule::key) text += " key";
  if (o.decode.tone.dither == tinctor::dither_mode::ordered) text += " ordered";
  if (o.decode.tone.dither == tinctor::dither_mode::diffuse) text += " diffuse";
  if (o.decode.tone.round == tinctor::rounding::nearest) text += " nearest";
  if (o.checks.most_texels != 0) text += " most=" + std::to_string(o.checks.most_texels);
  if (o.checks.power_of_two) text += " power-of-two";
  for (const auto& pair : o.pictures) text += std::string(" ") + pair.first + ">" + pair.second;
  return text;
}

std::string parsed(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "tinctor-import");
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  tinctor::import_options options;
  std::string slip;
  const tinctor::command asked =
      tinctor::parse_command_line(static_cast<int>(arguments.size()), pointers.data(), options, slip);
  return described(asked, options);
}

TEST(ImportOptions, ArgumentsAreTakenAsGiven) {
  struct parse_case {
    std::vector<std::string> arguments;
    std::string taken;
  };
  const std::vector<parse_case> cases = {
      {{"in.png", "out.raw"}, "import in.png>out.raw"},
      {{"--texels", "in.png", "out.rgba16"}, "import texels rgba16 in.png>out.rgba16"},
      {{"--format=rgba16", "a", "b"}, "import texels rgba16 a>b"},
      {{"--format=rgba32", "a", "b"}, "import texels rgba32 a>b"},
      {{"--format=ci8", "a", "b"}, "import texels ci8 a>b"},
      {{"--format=ci4", "a", "b"}, "import texels ci4 a>b"},
      {{"--format=ia16", "a", "b"}, "import texels ia16 a>b"},
      {{"--format=ia8", "a", "b"}, "import texels ia8 a>b"},
      {{"--format=ia4", "a", "b"}, "import texels ia4 a>b"},
      {{"--format=i8", "a", "b"}, "import texels i8 a>b"},
      {{"--format=i4", "a", "b"}, "import texels i4 a>b"},
      // The last of the options that set one field wins.
      {{"--format=ci4", "--texels", "a", "b"}, "import texels rgba16 a>b"},
      {{"--texels", "--format=i4", "a", "b"}, "import texels i4 a>b"},
      {{"--dark=key", "--dark=raise", "a", "b"}, "import a>b"},
      {{"--dark=key", "--dither=diffuse", "--round=nearest", "--verbose", "--max-texels=2048", "--power-of-two",
        "--fit", "a", "b"},
       "import fit verbose key diffuse nearest most=2048 power-of-two a>b"},
      {{"--dither=ordered", "--round=truncate", "a", "b"}, "import ordered a>b"},
      {{"--dither=diffuse", "--dither=none", "a", "b"}, "import a>b"},
      {{"--max-texels=715827882", "a", "b"}, "import most=715827882 a>b"},
      {{"--max-texels=1", "a", "b"}, "import most=1 a>b"},
      // Pairs in the order given, sharing one palette.
      {{"--format=ci8", "--palette=shared.pal", "a.png", "a.ci8", "b.png", "b.ci8", "c.png", "c.ci8"},
       "import texels ci8 palette=shared.pal a.png>a.ci8 b.png>b.ci8 c.png>c.ci8"},
      {{"--palette=p.pal", "--format=ci4", "a.png", "a.ci4"}, "import texels ci4 palette=p.pal a.png>a.ci4"},
      {{"--format=ci4", "--palette=-odd.pal", "a.png", "a.ci4"}, "import texels ci4 palette=-odd.pal a.png>a.ci4"},
      // Names that start with a dash: the last two always, and all after `--`, which ends the
      // options only where it stands.
      {{"-in.png", "-out.raw"}, "import -in.png>-out.raw"},
      {{"--dark=key", "-in.png", "-out.raw"}, "import key -in.png>-out.raw"},
      {{"--odd.png", "out.raw"}, "import --odd.png>out.raw"},
      {{"--", "-in.png", "-out.raw"}, "import -in.png>-out.raw"},
      {{"--dark=key", "--", "--texels", "out.raw"}, "import key --texels>out.raw"},
      {{"--", "--", "--out"}, "import -->--out"},
      {{"--format=ci4", "--palette=p", "--", "-a", "--verbose", "-b", "--"},
       "import texels ci4 palette=p -a>--verbose -b>--"},
      {{"--texels", "--help", "in.png", "out.raw"}, "help"},
      {{"--help"}, "help"},
      {{"--version"}, "version"},
      {{"--verbose", "--version", "--frob"}, "version"},
  };
  for (const parse_case& c : cases) {
    std::string arguments;
    for (const std::string& argument : c.arguments) arguments += " " + argument;
    SCOPED_TRACE(arguments);
    EXPECT_EQ(parsed(c.arguments), c.taken);
  }
}

// Each slip named in one line before the usage line, exit status 2; or for a name that an
// option cannot be, the failure it meets as a name. The old output stays, nothing else is
// written.
TEST(ImportOptions, ArgumentSlipsAreNamed) {
  struct slip_case {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;  // the line before the usage line; none when empty
    int status = 2;
    int reason = 0;  // for status 1: the system's error the message ends with
  };
  const std::string whole_number = "a whole number from 1 to 715827882";
  const std::string formats = "rgba16, rgba32, ci8, ci4, ia16, ia8, ia4, i8 or i4";
  const std::string no_pair = "no PICTURE OUT after the options";
  const std::string need_format = "several PICTURE OUT pairs share one palette: they need --format=ci4 or --format=ci8";
  const std::string need_palette = "several PICTURE OUT pairs share one palette: they need --palette=FILE";
  const std::string palette_alone = "--palette is taken only with --format=ci4 or --format=ci8";
  const std::vector<slip_case> cases = {
      {"NoArguments", {}, ""},
      // A forgotten OUT, named as such rather than taking an option for the picture.
      {"OneName", {"in.png"}, "in.png has no OUT after it"},
      {"OutForgotten", {"--texels", "in.png"}, "in.png has no OUT after it"},
      {"OutForgottenAfterAFormat", {"--format=ci4", "--fit", "in.png"}, "in.png has no OUT after it"},
      {"ThreeNames", {"--dark=key", "in.png", "out.raw", "more"}, "more has no OUT after it"},
      // A lone option, or options alone, of every kind.
      {"LoneFlag", {"--texels"}, no_pair},
      {"LoneChoice", {"--dark=key"}, no_pair},
      {"LoneNumber", {"--max-texels=5"}, no_pair},
      {"LoneFormat", {"--format=ci8"}, no_pair},
      {"LoneFit", {"--fit"}, no_pair},
      {"LoneEnd", {"--"}, no_pair},
      {"OptionsOnly", {"--dark=key", "--texels"}, no_pair},
      {"EndAtTheEnd", {"--texels", "--verbose", "--"}, no_pair},
      // Not options, or not these values.
      {"NotAnOption", {"--frob", "in.png", "out.raw"}, "--frob is not an option"},
      {"HelpMisspelt", {"--hel", "in.png", "out.raw"}, "--hel is not an option"},
      {"SingleDash", {"-v", "in.png", "out.raw"}, "-v is not an option"},
      {"NotAnOptionBeforeHelp", {"--frob", "--help", "in.png", "out.raw"}, "--frob is not an option"},
      {"DarkUnknown", {"--dark=grey", "in.png", "out.raw"}, "--dark=grey: --dark takes raise or key"},
      {"DarkFoo", {"--dark=foo", "in.png", "out.raw"}, "--dark=foo: --dark takes raise or key"},
      {"DitherUnknown", {"--dither=floyd", "in.png", "out.raw"},
       "--dither=floyd: --dither takes none, ordered or diffuse"},
      {"RoundUnknown", {"--round=up", "in.png", "out.raw"}, "--round=up: --round takes truncate or nearest"},
      {"FormatUnknown", {"--format=rgb565", "in.png", "out.raw"}, "--format=rgb565: --format takes " + formats},
      {"FormatInCapitals", {"--format=RGBA16", "in.png", "out.raw"}, "--format=RGBA16: --format takes " + formats},
      {"FormatEmpty", {"--format=", "in.png", "out.raw"}, "--format=: --format takes " + formats},
      {"PaletteEmpty", {"--format=ci4", "--palette=", "in.png", "out.raw"}, "--palette=: --palette takes a file name"},
      {"MaxTexelsNotANumber", {"--max-texels=abc", "in.png", "out.raw"},
       "--max-texels=abc: --max-texels takes " + whole_number},
      {"MaxTexelsWithAUnit", {"--max-texels=2k", "in.png", "out.raw"},
       "--max-texels=2k: --max-texels takes " + whole_number},
      {"MaxTexelsSigned", {"--max-texels=+5", "in.png", "out.raw"},
       "--max-texels=+5: --max-texels takes " + whole_number},
      {"MaxTexelsZero", {"--max-texels=0", "in.png", "out.raw"}, "--max-texels=0: --max-texels takes " + whole_number},
      {"MaxTexelsEmpty", {"--max-texels=", "in.png", "out.raw"}, "--max-texels=: --max-texels takes " + whole_number},
      {"MaxTexelsBeyondTheLimit", {"--max-texels=715827883", "in.png", "out.raw"},
       "--max-texels=715827883: --max-texels takes " + whole_number},
      // 2^64 + 1 and 2^64 + 2048: wrapped, they would be a limit of 1 (the picture refused for
      // its size) and of 2048 (the picture taken).
      {"MaxTexelsWrappingToOne", {"--max-texels=18446744073709551617", "in.png", "out.raw"},
       "--max-texels=18446744073709551617: --max-texels takes " + whole_number},
      {"MaxTexelsWrappingTo2048", {"--max-texels=18446744073709553664", "in.png", "out.raw"},
       "--max-texels=18446744073709553664: --max-texels takes " + whole_number},
      {"FlagWithAValue", {"--texels=yes", "in.png", "out.raw"}, "--texels=yes: --texels takes no value"},
      {"FitWithAValue", {"--fit=1", "in.png", "out.raw"}, "--fit=1: --fit takes no value"},
      // A space typed for the `=`: the hint spells the option as it is taken, where the next
      // argument is a value it takes.
      {"SpaceForEqualsNumber", {"--max-texels", "2048", "in.png", "out.raw"},
       "--max-texels takes its value after '=': --max-texels=2048"},
      {"SpaceForEqualsChoice", {"--dither", "ordered", "in.png", "out.raw"},
       "--dither takes its value after '=': --dither=ordered"},
      {"SpaceForEqualsFormat", {"--format", "ci4", "in.png", "out.raw"}, "--format takes its value after '=': --format=ci4"},
      {"SpaceForEqualsPalette", {"--format=ci4", "--palette", "p.pal", "in.png", "out.raw"},
       "--palette takes its value after '=': --palette=p.pal"},
      {"SpaceForEqualsBeforeOneName", {"--max-texels", "2048", "in.png"},
       "--max-texels takes its value after '=': --max-texels=2048"},
      {"ValueMissingChoice", {"--dither", "in.png", "out.raw"},
       "--dither takes a value after '=': none, ordered or diffuse"},
      {"ValueMissingNumber", {"--max-texels", "in.png", "out.raw"},
       "--max-texels takes a value after '=': " + whole_number},
      {"ValueMissingAtTheEnd", {"--dark"}, "--dark takes a value after '=': raise or key"},
      // Options after the names; `--` ends the options only where it stands, so what follows
      // it is a name even when it spells an option.
      {"OptionAfterThePair", {"in.png", "out.raw", "--dark=key"},
       "--dark=key comes after PICTURE OUT: the options go before them"},
      {"OptionBetweenThePair", {"in.png", "--texels", "out.raw"},
       "--texels comes after PICTURE OUT: the options go before them"},
      {"EndBetweenThePair", {"in.png", "--", "out.raw"}, "-- comes after PICTURE OUT: the options go before them"},
      {"OptionAfterTheEnd", {"--dark=key", "--", "--texels", "in.png", "out.raw"}, "out.raw has no OUT after it"},
      {"EndMakesTheNextAName", {"--", "--texels", "out.raw"}, "tinctor-import: cannot open --texels", 1, ENOENT},
      // Several pairs share one palette, so they need an indexed format and the palette's name.
      {"SeveralPairsRaw", {"in.png", "a.raw", "in.png", "b.raw"}, need_format},
      {"SeveralPairsTexels", {"--texels", "in.png", "a.rgba16", "in.png", "b.rgba16"}, need_format},
      {"SeveralPairsDirect", {"--format=ia8", "--palette=p.pal", "in.png", "a.ia8", "in.png", "b.ia8"}, need_format},
      {"SeveralPairsIndexedThenTexels",
       {"--format=ci4", "--palette=p.pal", "--texels", "in.png", "a.ci4", "in.png", "b.ci4"}, need_format},
      {"SeveralPairsWithoutPalette", {"--format=ci8", "in.png", "a.ci8", "in.png", "b.ci8"}, need_palette},
      {"SeveralPairsOneShort", {"--format=ci8", "--palette=p.pal", "in.png", "a.ci8", "in.png"},
       "in.png has no OUT after it"},
      {"PaletteWithoutFormat", {"--palette=p.pal", "in.png", "out.raw"}, palette_alone},
      {"PaletteWithDirectFormat", {"--format=rgba32", "--palette=p.pal", "in.png", "out.raw"}, palette_alone},
  };
  const std::string picture = test_pictures::encode_png(
      test_pictures::make_samples({"slips", PNG_COLOR_TYPE_RGB, 8, false, false, false, 40, 40}));
  ASSERT_FALSE(picture.empty());
  const std::string usage = "usage: tinctor-import [OPTION]... PICTURE OUT [PICTURE OUT]... (tinctor-import --help lists them)\n";
  for (const slip_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = fresh_folder(std::string("Slip") + c.name);
    write_file(folder + "/in.png", picture);
    write_file(folder + "/out.raw", "old");
    const launch::outcome r = run_in(folder, c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.standard_output, "");
    if (c.reason != 0) {
      EXPECT_TRUE(companion::has_reason(r.standard_error, c.message, c.reason));
    } else {
      EXPECT_EQ(r.standard_error, (c.message.empty() ? "" : "tinctor-import: " + c.message + "\n") + usage);
    }
    EXPECT_EQ(launch::read_file(folder + "/out.raw"), "old");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"in.png", "out.raw"}));
  }
}

}  // namespace
