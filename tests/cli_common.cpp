// The shared part of the end-to-end test, and its main(), which learns from the command line
// which tool to run and the size of its pieces.
#include "cli_common.hpp"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include "store/windows/wide_path.hpp"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cli {

namespace {

std::string root_folder;

// Every entry of a folder and of the folders in it, by path from it ("sub/name"); the content
// of what reads as a small file, nullopt for everything else.
void list_into(const fs::path& folder, const std::string& prefix,
               file_map& entries) {
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    const std::string key = prefix + name_of(entry.path());
    const bool small_file = entry.is_regular_file(e) && entry.file_size(e) < (1u << 20);
    std::optional<std::string> content;
    if (small_file) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      content = s.str();
    }
    entries[key] = content;
    if (entry.is_directory(e) && !entry.is_symlink(e)) list_into(entry.path(), key + "/", entries);
  }
}

}  // namespace

std::size_t piece_pixels = 0;
std::vector<std::function<void()>> undo_list;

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

std::string not_found(const std::string& p) { return "\n Error ! File " + p + " not found !\n"; }
std::string read_error(const std::string& p) { return "\n Read Error on file " + p + " !\n"; }
std::string open_problem(const std::string& p) {
  return "\n Error ! File " + p + " gives me some problem !\n";
}
std::string write_error(const std::string& p) { return "\n Write Error on file " + p + "\n"; }

void write_file(const std::string& path, const std::string& content) {
  ASSERT_TRUE(support::write_file(path, content)) << path;
}

// A file name in UTF-8, as the tests hold names (on POSIX systems, the bytes themselves).
std::string name_of(const fs::path& p) {
#if defined(_WIN32)
  // As the store turns names into bytes, a lone surrogate kept, not made U+FFFD.
  const std::wstring wide = p.filename().wstring();
  std::string name(tinctor::windows::encode_units(wide.c_str(), wide.size(), nullptr), '\0');
  tinctor::windows::encode_units(wide.c_str(), wide.size(), name.data());
  return name;
#else
  return p.filename().string();
#endif
}

file_map folder_contents(const std::string& folder) {
  file_map entries;
  list_into(fs::u8path(folder), "", entries);
  return entries;
}

std::string fresh_folder(const std::string& name) { return support::fresh_folder(root_folder, name); }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::string times(const std::string& s, std::size_t n) {
  std::string r;
  r.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}


// Bytes that differ from pixel to pixel and from piece to piece of a run.
std::string varied_pixels(std::size_t bytes) {
  std::string s(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

void make_sparse(const std::string& path, unsigned long long size) {
  write_file(path, "");
  std::error_code e;
  fs::resize_file(path, size, e);
  ASSERT_FALSE(e) << e.message();
}

bool has_temporary(const std::string& folder) {
  for (const auto& [name, content] : folder_contents(folder)) {
    if (name.find(".tinctor-") != std::string::npos) return true;
  }
  return false;
}

undo_at_end::~undo_at_end() {
  while (!undo_list.empty()) {
    undo_list.back()();
    undo_list.pop_back();
  }
}

bool running_as_root() {
#if defined(_WIN32)
  return false;
#else
  return geteuid() == 0;
#endif
}

#if !defined(_WIN32)
unsigned mode_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_mode & 07777) : 0u;
}

unsigned owner_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_uid) : ~0u;
}

unsigned group_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_gid) : ~0u;
}

void change_owner(const std::string& path, unsigned owner, unsigned group) {
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path << ": " << std::strerror(errno);
}
#endif

}  // namespace cli

using namespace cli;

// cli_test --piece-pixels=N [GOOGLETEST FLAGS] TOOL [EMULATOR ARGS...]
int main(int argc, char** argv) {
  // Before the flags are parsed, which is when the table of cases is made.
  const std::string pieces_flag = "--piece-pixels=";
  if (argc > 1 && std::string(argv[1]).rfind(pieces_flag, 0) == 0) {
    piece_pixels = std::strtoul(argv[1] + pieces_flag.size(), nullptr, 10);
    --argc;
    for (int i = 1; i < argc; ++i) argv[i] = argv[i + 1];
  }
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2 || piece_pixels == 0) {
    std::fprintf(stderr, "usage: %s --piece-pixels=N [GOOGLETEST FLAGS] TOOL [EMULATOR ARGS...]\n", argv[0]);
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
