// The tool end to end, as a build script sees it: for each case the whole standard output,
// an empty standard error, the exit status, and every file left in the folder.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launch.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace {

namespace fs = std::filesystem;

// Standard output is text: on Windows each line feed arrives as carriage return, line feed.
std::string text(const std::string& s) {
#if defined(_WIN32)
  std::string t;
  for (const char c : s) {
    if (c == '\n') t += '\r';
    t += c;
  }
  return t;
#else
  return s;
#endif
}

const std::string banner = "\n TINCTOR " TINCTOR_VERSION "\n";
const std::string usage_tail = " source24.raw destination16.raw\n";
const std::string help = " Converts from 24 RGB to n64-like 16bit\n";
const std::string converted = "\n Well converted!\n";
const std::string out_of_memory = "\n Out of memory Error\n";
const std::string no_length = "\n Read Error ! I can't fetch the file lenght\n";
const std::string not_positioned = "\n Read Error ! File not positioned\n";

std::string not_found(const std::string& p) { return "\n Error ! File " + p + " not found !\n"; }
std::string read_error(const std::string& p) { return "\n Read Error on file " + p + " !\n"; }
std::string open_problem(const std::string& p) {
  return "\n Error ! File " + p + " gives me some problem !\n";
}
std::string write_error(const std::string& p) { return "\n Write Error on file " + p + "\n"; }

// Pixels whose bytes, and whose texels' bytes, are the ones text-mode streams alter:
// line feed, carriage return, the DOS end-of-file mark and zero.
const std::string text_mode_pixels = std::string("\x08\x40\x30\x18\x40\x00\x0a\x0d\x1a", 9) +
                                     std::string("\x00\x0a\x0d\x0d\x0a\x00", 6);
const std::string text_mode_texels = std::string("\x0a\x0d\x1a\x01\x08\x47\x00\x43\x08\x41", 10);

const std::string red_then_blue = std::string("\xff\x00\x00\x00\x00\xff", 6);
const std::string red_then_blue_texels = std::string("\xf8\x01\x00\x3f", 4);

std::string root_folder;

using launch::read_file;

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A file name in the bytes the tool was given it in: on Windows the ANSI code page.
std::string name_of(const fs::path& p) {
#if defined(_WIN32)
  const std::wstring wide = p.filename().wstring();
  const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string name(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), name.data(), length,
                      nullptr, nullptr);
  return name;
#else
  return p.filename().string();
#endif
}

// Every entry of a folder, by name; content for what reads as a small file, nullopt otherwise.
std::map<std::string, std::optional<std::string>> folder_contents(const std::string& folder) {
  std::map<std::string, std::optional<std::string>> entries;
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    const bool small_file = entry.is_regular_file(e) && entry.file_size(e) < (1u << 20);
    std::optional<std::string> content;
    if (small_file) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      content = s.str();
    }
    entries[name_of(entry.path())] = content;
  }
  return entries;
}

#if !defined(_WIN32)
unsigned mode_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_mode & 07777) : 0u;
}
#endif

std::string fresh_folder(const std::string& name) {
  const std::string work = root_folder + "/" + name + "/work";
  std::error_code e;
  if (!fs::create_directories(work, e)) return {};
  // Unprivileged runs may create files in it.
  fs::permissions(work, fs::perms::all, e);
  return work;
}

// Where a case can run: some need machinery only POSIX systems have, some show what
// Windows does instead.
enum class platform { any, posix, windows };

#if defined(_WIN32)
constexpr platform this_platform = platform::windows;
#else
constexpr platform this_platform = platform::posix;
#endif

struct cli_case {
  const char* name;
  std::map<std::string, std::string> before;  // files in the folder before the run
  std::vector<std::string> arguments;
  std::string expected_output;                // after the banner
  int expected_status;
  // Every entry of the folder afterwards, with its content where it is a small file.
  std::map<std::string, std::optional<std::string>> after;
  std::function<void(const std::string& folder)> prepare = nullptr;
  std::function<void(const std::string& folder)> verify = nullptr;
  std::string invocation_name = "";
  bool unprivileged = false;
  long long file_size_limit = -1;
  platform runs_on = platform::any;
  const char* needs = "";  // what a platform that cannot run the case lacks
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::string times(const std::string& s, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

void make_sparse(const std::string& path, unsigned long long size) {
  write_file(path, "");
  std::error_code e;
  fs::resize_file(path, size, e);
  ASSERT_FALSE(e) << e.message();
}

#if defined(_WIN32)
// Cases that only run on POSIX systems never prepare or verify there.
#define POSIX_ONLY(...) nullptr
#else
#define POSIX_ONLY(...) __VA_ARGS__
#endif

const std::vector<cli_case>& cases() {
  using folder = const std::string&;
  static const std::vector<cli_case> all = {
      {"NoArguments", {}, {}, help + "\n Usage ./Tools/TinCtor" + usage_tail, 2, {},
       nullptr, nullptr, "./Tools/TinCtor"},
      {"OneArgument", {{"in.raw", red_then_blue}}, {"in.raw"},
       help + "\n Usage C:\\Odd Path\\TINCTOR.EXE" + usage_tail, 2, {{"in.raw", red_then_blue}},
       nullptr, nullptr, "C:\\Odd Path\\TINCTOR.EXE"},
      {"ThreeArguments", {{"in.raw", red_then_blue}}, {"in.raw", "out.raw", "extra"},
       help + "\n Usage tinctor" + usage_tail, 2, {{"in.raw", red_then_blue}}, nullptr, nullptr,
       "tinctor"},
      {"MissingSource", {}, {"missing.raw", "out.raw"}, not_found("missing.raw"), 1, {}},
      {"EmptySource", {{"in.raw", ""}}, {"in.raw", "out.raw"}, out_of_memory, 1, {{"in.raw", ""}}},
      {"OneByteSource", {{"in.raw", "\xff"}}, {"in.raw", "out.raw"}, out_of_memory, 1,
       {{"in.raw", "\xff"}}},
      {"TwoByteSource", {{"in.raw", "\xff\xff"}}, {"in.raw", "out.raw"}, out_of_memory, 1,
       {{"in.raw", "\xff\xff"}}},
      {"OnePixel", {{"in.raw", "\xff\xff\xff"}}, {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", "\xff\xff\xff"}, {"out.raw", "\xff\xff"}}},
      {"OnePixelAndOneByte", {{"in.raw", std::string("\x08\x00\x00\x01", 4)}}, {"in.raw", "out.raw"},
       converted, 0,
       {{"in.raw", std::string("\x08\x00\x00\x01", 4)}, {"out.raw", "\x08\x01"}}},
      {"OnePixelAndTwoBytes", {{"in.raw", std::string("\x00\x00\x08\xff\xff", 5)}},
       {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", std::string("\x00\x00\x08\xff\xff", 5)}, {"out.raw", std::string("\x00\x03", 2)}}},
      {"TextModeBytesPassThrough", {{"in.raw", text_mode_pixels}}, {"in.raw", "out.raw"},
       converted, 0, {{"in.raw", text_mode_pixels}, {"out.raw", text_mode_texels}}},
      {"SameFileForBoth", {{"in.raw", red_then_blue}}, {"in.raw", "in.raw"}, converted, 0,
       {{"in.raw", red_then_blue_texels}}},
      {"LongerDestinationIsReplaced", {{"in.raw", red_then_blue}, {"out.raw", repeat('x', 100)}},
       {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}}},
      {"MissingDestinationFolder", {{"in.raw", red_then_blue}}, {"in.raw", "no/such/out.raw"},
       open_problem("no/such/out.raw"), 1, {{"in.raw", red_then_blue}}},
      {"PathsAreEchoedLiterally", {}, {"100% %s %n \xc3\xa9t\xc3\xa9.raw", "out.raw"},
       not_found("100% %s %n \xc3\xa9t\xc3\xa9.raw"), 1, {}},
      {"OddDestinationNameIsKept", {{"in.raw", red_then_blue}}, {"in.raw", "out %d \xc3\xbc.raw"},
       converted, 0, {{"in.raw", red_then_blue}, {"out %d \xc3\xbc.raw", red_then_blue_texels}}},
      {"OddDestinationNameInMessage", {{"in.raw", red_then_blue}}, {"in.raw", "%s dir/%n.raw"},
       open_problem("%s dir/%n.raw"), 1, {{"in.raw", red_then_blue}}},
      {"SourceOfTwoGibibytes", {}, {"big.raw", "out.raw"}, no_length, 1, {{"big.raw", std::nullopt}},
       [](folder f) { make_sparse(f + "/big.raw", 1ull << 31); }},
      {"SourceOfFourGibibytesAndOnePixel", {}, {"big.raw", "out.raw"}, no_length, 1,
       {{"big.raw", std::nullopt}},
       [](folder f) { make_sparse(f + "/big.raw", (1ull << 32) + 3); }},

      // Where POSIX systems and Windows differ.
      {"FolderAsSource", {}, {"sub", "out.raw"}, read_error("sub"), 1, {{"sub", std::nullopt}},
       [](folder f) { fs::create_directory(f + "/sub"); }, nullptr, "", false, -1,
       platform::posix, "a folder that opens for reading"},
      {"FolderAsSourceOnWindows", {}, {"sub", "out.raw"}, not_found("sub"), 1,
       {{"sub", std::nullopt}}, [](folder f) { fs::create_directory(f + "/sub"); }, nullptr, "",
       false, -1, platform::windows, "a folder that cannot be opened as a file"},
      {"NullDeviceDestination", {{"in.raw", red_then_blue}}, {"in.raw", "/dev/null"}, converted, 0,
       {{"in.raw", red_then_blue}}, nullptr, nullptr, "", false, -1, platform::posix, "/dev/null"},
      {"NulDestination", {{"in.raw", red_then_blue}}, {"in.raw", "NUL"}, converted, 0,
       {{"in.raw", red_then_blue}}, nullptr, nullptr, "", false, -1, platform::windows, "NUL"},
      {"FullDeviceDestination", {{"in.raw", red_then_blue}}, {"in.raw", "/dev/full"},
       write_error("/dev/full"), 1, {{"in.raw", red_then_blue}}, nullptr, nullptr, "", false, -1,
       platform::posix, "/dev/full"},
      {"ReadOnlyAttributeKeepsTheDestination", {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       {"in.raw", "out.raw"}, open_problem("out.raw"), 1,
       {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       [](folder f) {
         fs::permissions(f + "/out.raw", fs::perms::owner_write | fs::perms::group_write |
                                              fs::perms::others_write,
                         fs::perm_options::remove);
         // wine run by root maps the attribute to permission bits that root passes over.
         if (std::ofstream(f + "/out.raw", std::ios::app).is_open()) {
           GTEST_SKIP() << "this system lets the tests write a read-only file (wine as root)";
         }
       },
       nullptr, "", false, -1, platform::windows, "a read-only attribute that binds everyone"},
      {"PipeAsSource", {}, {"fifo", "out.raw"}, not_positioned, 1, {{"fifo", std::nullopt}},
       POSIX_ONLY([](folder f) { ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0644), 0); }), nullptr,
       "", false, -1, platform::posix, "named pipes"},
      {"SymbolicLinkDestinationWritesItsTarget",
       {{"in.raw", red_then_blue}, {"target.raw", "old"}}, {"in.raw", "link.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels},
        {"link.raw", red_then_blue_texels}},
       [](folder f) { fs::create_symlink("target.raw", f + "/link.raw"); },
       [](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/link.raw")) << "the link was replaced"; },
       "", false, -1, platform::posix, "symbolic links without special rights"},
      {"HardLinkedDestinationIsWrittenForEveryName",
       {{"in.raw", red_then_blue}, {"out.raw", "old"}}, {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels},
        {"other.raw", red_then_blue_texels}},
       [](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); }, nullptr, "",
       false, -1, platform::posix, "hard links on every file system"},
      {"NewDestinationGetsPlainCreatePermissions", {{"in.raw", red_then_blue}},
       {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}}, nullptr,
       POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0644u); }), "", false, -1,
       platform::posix, "permission bits"},
      {"ReplacedDestinationKeepsItsPermissions", {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}},
       POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0604), 0); }),
       POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0604u); }), "", false, -1,
       platform::posix, "permission bits"},
      {"WriteCutShortKeepsTheOldDestination",
       {{"in.raw", repeat('\x80', 300)}, {"out.raw", "old"}}, {"in.raw", "out.raw"},
       write_error("out.raw"), 1, {{"in.raw", repeat('\x80', 300)}, {"out.raw", "old"}},
       nullptr, nullptr, "", false, 64, platform::posix, "file-size limits"},
      // In place there is no old file to keep: what reached it stays, and the failure is told.
      {"WriteCutShortInPlace", {{"in.raw", repeat('\x80', 300)}, {"out.raw", "old"}},
       {"in.raw", "out.raw"}, write_error("out.raw"), 1,
       {{"in.raw", repeat('\x80', 300)}, {"out.raw", times("\x84\x21", 32)},
        {"other.raw", times("\x84\x21", 32)}},
       [](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); }, nullptr, "",
       false, 64, platform::posix, "file-size limits"},
      {"ReadOnlyDestinationIsLeftAlone", {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       {"in.raw", "out.raw"}, open_problem("out.raw"), 1,
       {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0444), 0); }),
       POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0444u); }), "", true, -1,
       platform::posix, "switching to an unprivileged user"},
      {"ClosedFolderFallsBackToWritingInPlace", {{"in.raw", red_then_blue}, {"out.raw", "old"}},
       {"in.raw", "out.raw"}, converted, 0,
       {{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}},
       POSIX_ONLY([](folder f) {
         ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0666), 0);
         ASSERT_EQ(chmod(f.c_str(), 0555), 0);
       }),
       POSIX_ONLY([](folder f) { chmod(f.c_str(), 0777); }), "", true, -1, platform::posix,
       "switching to an unprivileged user"},
  };
  return all;
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const cli_case& c, std::ostream* os) { *os << c.name; }

class Run : public testing::TestWithParam<cli_case> {};

TEST_P(Run, PrintsExitsAndLeavesFilesAsExpected) {
  const cli_case& c = GetParam();
  if (c.runs_on != platform::any && c.runs_on != this_platform) {
    GTEST_SKIP() << "needs " << c.needs << ", which this system lacks";
  }
  if (c.unprivileged && !launch::can_drop_privileges()) {
    GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  }
  const std::string folder = fresh_folder(c.name);
  ASSERT_FALSE(folder.empty());
  for (const auto& [name, content] : c.before) write_file(folder + "/" + name, content);
  if (c.prepare) c.prepare(folder);
  if (IsSkipped()) return;

  launch::options o;
  o.invocation_name = c.invocation_name;
  o.arguments = c.arguments;
  o.directory = folder;
  o.as_unprivileged_user = c.unprivileged;
  o.file_size_limit = c.file_size_limit;
  const launch::outcome r = launch::run(o);

  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.standard_output, text(banner + c.expected_output));
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.status, c.expected_status);
  if (c.verify) c.verify(folder);
  EXPECT_EQ(folder_contents(folder), c.after);
}

INSTANTIATE_TEST_SUITE_P(Each, Run, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<cli_case>& p) { return p.param.name; });

bool has_temporary(const std::string& folder) {
  for (const auto& [name, content] : folder_contents(folder)) {
    if (name.find(".tinctor-") != std::string::npos) return true;
  }
  return false;
}

// A run stopped while its temporary file exists removes it and leaves the old destination.
TEST(Interrupted, LeavesNoTemporaryBehind) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs POSIX signals sent from outside, which this system lacks";
#else
  for (const int signal_number : {SIGTERM, SIGINT}) {
    const std::string folder = fresh_folder("Interrupted" + std::to_string(signal_number));
    ASSERT_FALSE(folder.empty());
    write_file(folder + "/in.raw", repeat('\x55', 3 * (32 << 20)));
    write_file(folder + "/out.raw", "old");
    const std::string expected_new(read_file(folder + "/in.raw").size() / 3 * 2, '\0');
    bool caught_in_the_act = false;
    for (int attempt = 0; attempt < 5 && !caught_in_the_act; ++attempt) {
      launch::options o;
      o.arguments = {"in.raw", "out.raw"};
      o.directory = folder;
      const launch::process p = launch::start(o);
      while (true) {
        if (has_temporary(folder)) {
          launch::send_signal(p, signal_number);
          caught_in_the_act = true;
          break;
        }
        if (!launch::running(p)) break;  // finished before we looked
        usleep(200);
      }
      const launch::outcome r = launch::finish(p);
      ASSERT_TRUE(r.started);
      EXPECT_FALSE(has_temporary(folder));
      const std::string now = read_file(folder + "/out.raw");
      EXPECT_TRUE(now == "old" || now.size() == expected_new.size()) << "torn destination";
      write_file(folder + "/out.raw", "old");
    }
    if (!caught_in_the_act) GTEST_SKIP() << "every run finished before its temporary was seen";
  }
#endif
}

// Large enough for the tool's huge-page buffers and the kernels' streaming stores.
TEST(LargeSource, ConvertsEveryPixel) {
  const std::string folder = fresh_folder("LargeSource");
  ASSERT_FALSE(folder.empty());
  constexpr std::size_t pixels = (std::size_t{3} << 20) + 5;
  std::string source, expected;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Red i % 32 in its top five bits: texel (i % 32) << 11, opaque unless zero.
    const auto red = static_cast<char>((i % 32) << 3);
    source += std::string{red, static_cast<char>(i % 8), static_cast<char>(i % 5)};
    expected += std::string{red, static_cast<char>(i % 32 != 0 ? 1 : 0)};
  }
  write_file(folder + "/in.raw", source + "\x7f");
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  EXPECT_EQ(r.standard_output, text(banner + converted));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(folder + "/out.raw") == expected) << "texels differ";
}

// Runs racing to replace one destination leave one whole result of one of them.
TEST(Concurrent, RunsLeaveOneWholeResult) {
  const std::string folder = fresh_folder("Concurrent");
  ASSERT_FALSE(folder.empty());
  constexpr int runs = 8;
  constexpr std::size_t pixels = 1 << 18;
  std::vector<std::string> results;
  for (int i = 0; i < runs; ++i) {
    // Pixel value i*8 in red gives the texel (i << 11) | 1 for run i.
    std::string pixel_bytes;
    for (std::size_t p = 0; p < pixels; ++p) pixel_bytes += std::string{static_cast<char>((i + 1) * 8), 0, 0};
    write_file(folder + "/in" + std::to_string(i) + ".raw", pixel_bytes);
    std::string texels;
    for (std::size_t p = 0; p < pixels; ++p) texels += std::string{static_cast<char>((i + 1) << 3), 1};
    results.push_back(texels);
  }
  std::vector<launch::process> started;
  for (int i = 0; i < runs; ++i) {
    launch::options o;
    o.arguments = {"in" + std::to_string(i) + ".raw", "out.raw"};
    o.directory = folder;
    // Each run writes its own capture files.
    o.invocation_name = "";
    started.push_back(launch::start(o));
  }
  for (const launch::process& p : started) {
    const launch::outcome r = launch::finish(p);
    EXPECT_TRUE(r.exited && r.status == 0);
  }
  const std::string final_content = read_file(folder + "/out.raw");
  bool whole = false;
  for (const std::string& r : results) whole = whole || final_content == r;
  EXPECT_TRUE(whole) << "out.raw holds " << final_content.size() << " bytes of no single run";
  EXPECT_FALSE(has_temporary(folder));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TOOL [EMULATOR ARGS...]\n", argv[0]);
    return 2;
  }
  std::error_code e;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  root_folder = (fs::temp_directory_path(e) / ("tinctor-cli-" + std::to_string(stamp))).string();
  if (!fs::create_directory(root_folder, e)) {
    std::fprintf(stderr, "cannot create %s\n", root_folder.c_str());
    return 2;
  }
  // A copy of the tool that an unprivileged user can reach, wherever the build folder is.
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(root_folder, readable, e);
  const std::string tool = root_folder + "/" + fs::path(argv[1]).filename().string();
  write_file(tool, read_file(argv[1]));
  fs::permissions(tool, readable, e);
  launch::configure(tool, std::vector<std::string>(argv + 2, argv + argc));

  const int result = RUN_ALL_TESTS();

  // Some cases leave read-only files and folders behind.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_folder, e)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, e);
  }
  fs::remove_all(root_folder, e);
  if (e) std::fprintf(stderr, "could not remove %s\n", root_folder.c_str());
  return result;
}
