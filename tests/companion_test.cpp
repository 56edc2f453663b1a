#include "companion_test.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "unusual_names.hpp"

namespace companion {

namespace fs = std::filesystem;

namespace {
std::string root_folder;
std::string program_path;
}  // namespace

std::string fresh_folder(const std::string& name) { return support::fresh_folder(root_folder, name); }


namespace {

// On Windows the programs' text output ends each line in CR LF, as the C runtime's text mode
// does there: checked, then made plain line feeds, so that the cases hold one text for every
// system.
std::string lines_of(const std::string& text, const char* stream) {
#if defined(_WIN32)
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ADD_FAILURE() << "a line of standard " << stream << " ends without CR LF: " << text;
    plain += text[i];
  }
  return plain;
#else
  (void)stream;
  return text;
#endif
}

}  // namespace

launch::outcome run_in(const std::string& folder, std::vector<std::string> arguments) {
  launch::options o;
  o.arguments = std::move(arguments);
  o.directory = folder;
  launch::outcome r = launch::run(o);
  r.standard_output = lines_of(r.standard_output, "output");
  r.standard_error = lines_of(r.standard_error, "error");
  return r;
}

void expect_every_name_taken_as_given(const name_runs& runs) {
  for (const names::unusual_name& n : names::unusual_names()) {
    SCOPED_TRACE(n.tag);
    const std::string folder = fresh_folder(std::string("Name") + n.tag);
    const std::string input = names::with_extension(n.name, runs.input_extension);
    const std::string output = names::with_extension(n.name, runs.output_extension);
    std::vector<std::string> expected_names = {input};
    if (!n.look_alike.empty()) {
      // What a program reading its arguments through the ANSI code page would use instead.
      const std::string other_input = names::with_extension(n.look_alike, runs.input_extension);
      const std::string other_output = names::with_extension(n.look_alike, runs.output_extension);
      write_file(folder + "/" + other_input, runs.other_input);
      write_file(folder + "/" + other_output, "old");
      expected_names.insert(expected_names.end(), {other_input, other_output});
    }
    const launch::outcome missing = run_in(folder, runs.arguments(input, output));
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(has_reason(missing.standard_error, runs.missing_line(input), ENOENT));
    write_file(folder + "/" + input, runs.input);
    for (const char* step : {"new", "replaced"}) {
      SCOPED_TRACE(step);
      const launch::outcome made = run_in(folder, runs.arguments(input, output));
      EXPECT_EQ(made.status, 0) << made.standard_error;
      EXPECT_EQ(made.standard_error, "");
      EXPECT_TRUE(launch::read_file(folder + "/" + output) == runs.wanted);
    }
    expected_names.push_back(output);
    std::sort(expected_names.begin(), expected_names.end());
    // The look-alikes as they were, and nothing but them and the run's own files.
    EXPECT_EQ(names_in(folder), expected_names);
    if (!n.look_alike.empty()) {
      EXPECT_EQ(launch::read_file(folder + "/" + names::with_extension(n.look_alike, runs.output_extension)), "old");
    }
    EXPECT_EQ(names_in(folder + "/.."), (std::vector<std::string>{"stderr.captured", "stdout.captured", "work"}));
  }
}

launch::outcome run_other_in(const std::string& program, const std::string& folder, std::vector<std::string> arguments) {
  launch::configure(program, {});
  const launch::outcome r = run_in(folder, std::move(arguments));
  launch::configure(program_path, {});
  return r;
}

testing::AssertionResult has_reason(const std::string& got, const std::string& line, int error) {
#if defined(_WIN32)
  (void)error;
  const std::string start = line + ": ";
  // For the line "a", "a: x\n" fits, but "a: \n" is too short: at least one character must stand
  // before the only line break.
  const bool fits = got.size() > start.size() + 1 && got.compare(0, start.size(), start) == 0 &&
                    got.find('\n') == got.size() - 1;
#else
  const bool fits = got == line + ": " + std::strerror(error) + "\n";
#endif
  if (fits) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got [" << got << "], wanted [" << line << ": " << std::strerror(error) << "]";
}

void expect_help(const launch::outcome& r, const std::string& usage, const std::vector<std::string>& options) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standard_output.rfind(usage, 0), 0u) << r.standard_output;
  for (const std::string& option : options) {
    // The space after the option keeps --out from being found in --output.
    EXPECT_NE(r.standard_output.find("\n  " + option + " "), std::string::npos) << option;
  }
  EXPECT_EQ(r.standard_error, "");
}

void expect_version(const launch::outcome& r, const std::string& line) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standard_output, line);
  EXPECT_EQ(r.standard_error, "");
}

int run_tests(int argc, char** argv, const char* usage_name, const char* folder_prefix, const char* other_usage,
              std::vector<std::string>* others) {
  // Takes googletest's own flags out of argv, so the count below sees only ours.
  testing::InitGoogleTest(&argc, argv);
  if (other_usage == nullptr ? argc != 2 : argc < 3) {
    std::fprintf(stderr, "usage: %s %s%s%s\n", argv[0], usage_name, other_usage != nullptr ? " " : "",
                 other_usage != nullptr ? other_usage : "");
    return 2;
  }
  if (others != nullptr) others->assign(argv + 2, argv + argc);
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  root_folder = (fs::temp_directory_path() / (folder_prefix + std::to_string(stamp))).string();
  fs::create_directories(root_folder);
  // A copy of the program that an unprivileged user can reach, wherever the build folder is.
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  std::error_code e;
  fs::permissions(root_folder, readable, e);
  const fs::path program = fs::path(root_folder) / fs::path(argv[1]).filename();
  fs::copy_file(argv[1], program, e);
  fs::permissions(program, readable, e);
  // If the copy was never made, setting its permissions fails too, so this one check covers both
  // steps and falls back to the original path.
  program_path = e ? std::string(argv[1]) : program.string();
  launch::configure(program_path, {});
  const int result = RUN_ALL_TESTS();
  // Some cases leave read-only files and folders behind.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_folder, e)) {
    // Each folder is opened up before the iterator steps into it.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, e);
  }
  fs::remove_all(root_folder, e);
  return result;
}

}  // namespace companion
