// What every part of the end-to-end test shares: the tool's messages, files and folders of a
// case, the packing rule written out on its own, and the undo list of what a case set up.
#ifndef TINCTOR_TESTS_CLI_COMMON_HPP
#define TINCTOR_TESTS_CLI_COMMON_HPP

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launch.hpp"
#include "support/packing_oracle.hpp"

#ifndef TINCTOR_VERSION
#error "TINCTOR_VERSION comes from the build"
#endif

namespace cli {

namespace fs = std::filesystem;

// Standard output is text: on Windows each line feed arrives as carriage return, line feed.
std::string text(const std::string& s);

inline const std::string banner = "\n TINCTOR " TINCTOR_VERSION "\n";
inline const std::string usage_tail = " source24.raw destination16.raw\n";
inline const std::string help = " Converts from 24 RGB to n64-like 16bit\n";
inline const std::string converted = "\n Well converted!\n";
inline const std::string out_of_memory = "\n Out of memory Error\n";
inline const std::string no_length = "\n Read Error ! I can't fetch the file lenght\n";
inline const std::string not_positioned = "\n Read Error ! File not positioned\n";

std::string not_found(const std::string& p);
std::string read_error(const std::string& p);
std::string open_problem(const std::string& p);
std::string write_error(const std::string& p);

// Pixels whose bytes, and whose texels' bytes, are the ones text-mode streams alter:
// line feed, carriage return, the DOS end-of-file mark and zero.
inline const std::string text_mode_pixels =
    std::string("\x08\x40\x30\x18\x40\x00\x0a\x0d\x1a", 9) + std::string("\x00\x0a\x0d\x0d\x0a\x00", 6);
inline const std::string text_mode_texels = std::string("\x0a\x0d\x1a\x01\x08\x47\x00\x43\x08\x41", 10);

inline const std::string red_then_blue = std::string("\xff\x00\x00\x00\x00\xff", 6);
inline const std::string red_then_blue_texels = std::string("\xf8\x01\x00\x3f", 4);

// Pixels the tool under test reads, converts and writes at a time; given on the command line
// by the build, which built the tool with it.
extern std::size_t piece_pixels;

using launch::read_file;
void write_file(const std::string& path, const std::string& content);

// A file name in UTF-8, as the tests hold names (on POSIX systems, the bytes themselves).
std::string name_of(const fs::path& p);

using file_map = std::map<std::string, std::optional<std::string>>;

// Every entry of a folder and of the folders in it, by path from it ("sub/name"); the content
// of what reads as a small file, nullopt for everything else.
file_map folder_contents(const std::string& folder);

// A new, empty, world-writable folder of its own for a case, unique even when tests repeat.
std::string fresh_folder(const std::string& name);

std::string repeat(char c, std::size_t n);
std::string times(const std::string& s, std::size_t n);

// The packing rule, written out independently of the library's kernels.
using support::reference_texels;

// Bytes that differ from pixel to pixel and from piece to piece of a run.
std::string varied_pixels(std::size_t bytes);

void make_sparse(const std::string& path, unsigned long long size);

// Whether a named temporary of the tool is in the folder or below it.
bool has_temporary(const std::string& folder);

// A name of 255 bytes, the longest most file systems take: its temporary needs a shorter one.
inline const std::string longest_name = std::string(251, 'n') + ".raw";

// What a case set up that outlives the run (mounts, attributes, helper processes), undone in
// reverse order however the case ends.
extern std::vector<std::function<void()>> undo_list;

// Runs the undo list however the case ends.
struct undo_at_end {
  undo_at_end() = default;
  undo_at_end(const undo_at_end&) = delete;
  undo_at_end& operator=(const undo_at_end&) = delete;
  ~undo_at_end();
};

bool running_as_root();

#if !defined(_WIN32)
unsigned mode_of(const std::string& path);
unsigned owner_of(const std::string& path);
unsigned group_of(const std::string& path);
void change_owner(const std::string& path, unsigned owner, unsigned group);
constexpr unsigned nobody = 65534;
#endif

}  // namespace cli

#endif
