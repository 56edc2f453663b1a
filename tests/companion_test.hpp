// What the tests of the companion programs share: a folder for each case, its files, a run of
// the program in it, and the test program's main.
#ifndef TINCTOR_TESTS_COMPANION_TEST_HPP
#define TINCTOR_TESTS_COMPANION_TEST_HPP

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launch.hpp"
#include "support/files.hpp"

namespace companion {

// Files written and listed as every test program does (tests/support/files.hpp).
using support::names_in;
using support::write_file;
// An empty folder of the case's own, below the test program's folder.
std::string fresh_folder(const std::string& name);
// The program run in `folder` with `arguments`.
launch::outcome run_in(const std::string& folder, std::vector<std::string> arguments);

// Each of the unusual names (tests/unusual_names.hpp) as the input and as the output, with the
// look-alike of each beside it: first missing, then made new, then replaced. `make_input`
// writes an input under a name, `wanted` is the output's content, `other_input` the
// look-alike's different input; `arguments` makes a run's arguments from input and output;
// `missing_line` is the failure line for a missing input, the system's reason after it.
struct name_runs {
  std::string input_extension, output_extension;
  std::string input, other_input, wanted;
  std::vector<std::string> (*arguments)(const std::string& input, const std::string& output);
  std::string (*missing_line)(const std::string& input);
};
void expect_every_name_taken_as_given(const name_runs& runs);

// The program run in `folder` with `arguments`, and any other program, such as TINCTOR.
launch::outcome run_other_in(const std::string& program, const std::string& folder, std::vector<std::string> arguments);

// Whether `got` is the failure line `line` (without its line break) followed by ": " and the
// system's words for `error` (strerror's), and nothing else. On Windows the words come from
// the system's own tables and are only checked to be there, in the same one line.
testing::AssertionResult has_reason(const std::string& got, const std::string& line, int error);

// A run of --help: success, standard output starting with `usage` and naming each option at
// the start of a line of its own, nothing on standard error.
void expect_help(const launch::outcome& r, const std::string& usage, const std::vector<std::string>& options);
// A run of --version: success, `line` alone on standard output, nothing on standard error.
void expect_version(const launch::outcome& r, const std::string& line);

// Runs every test against the program named by the first argument (`usage_name` in the usage
// line), in a temporary folder named after `folder_prefix`, removed at the end. The arguments
// named by `other_usage`, when it is given, come after it and go to `others`.
int run_tests(int argc, char** argv, const char* usage_name, const char* folder_prefix,
              const char* other_usage = nullptr, std::vector<std::string>* others = nullptr);

}  // namespace companion

#endif
