// The tool end to end, as a build script sees it: for each case the whole standard output,
// an empty standard error, the exit status, and every file left in the folder.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#endif

#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
  // Expected strings are written with plain line feeds and widened only here, so "\n A\n" becomes
  // "\r\n A\r\n". The result is for comparing with captured standard output; texel bytes must not
  // pass through it, since a 0x0a among them would gain a byte.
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

// The parameterized test puts this in front of each expected output, so scenario::prints() takes
// only what follows it. The version is joined in as an adjacent string literal, so the build has
// to define it with its quotes.
const std::string banner = "\n TINCTOR " TINCTOR_VERSION "\n";
const std::string usage_tail = " source24.raw destination16.raw\n";
const std::string help = " Converts from 24 RGB to n64-like 16bit\n";
const std::string converted = "\n Well converted!\n";
const std::string out_of_memory = "\n Out of memory Error\n";
const std::string no_length = "\n Read Error ! I can't fetch the file lenght\n";
const std::string not_positioned = "\n Read Error ! File not positioned\n";

// These messages carry the path exactly as it stood on the command line. A case that writes
// through a link therefore expects the link's name here, even when it is the target that cannot be
// written.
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
// Worked out by hand: pixel 08 40 30 has the five-bit values 1, 8 and 6, so 0x0800 | 0x0200 |
// 0x000c gives 0x0a0c, and the lowest bit makes it 0x0a0d, a carriage return and line feed pair
// turned round. The length is passed explicitly because the bytes hold a zero, which would end a
// plain literal early.
const std::string text_mode_texels = std::string("\x0a\x0d\x1a\x01\x08\x47\x00\x43\x08\x41", 10);

// Two pixels with one channel full each: ff 00 00 packs to 31 << 11 | 1 = 0xf801, and 00 00 ff to
// 31 << 1 | 1 = 0x003f. Exchanged channels or exchanged bytes both show in the four texel bytes
// below.
const std::string red_then_blue = std::string("\xff\x00\x00\x00\x00\xff", 6);
const std::string red_then_blue_texels = std::string("\xf8\x01\x00\x3f", 4);

// Set by main() before the tests run but after InitGoogleTest(), which already builds the case
// table. Scenarios must not read it while they are being built; their actions get the case's
// folder as an argument instead.
std::string root_folder;

using launch::read_file;

// ASSERT_TRUE needs a function that returns void, and on failure it leaves this function alone,
// not its caller. Set-up code that relies on the file has to look at HasFatalFailure() afterwards,
// as the parameterized test does. Binary mode keeps line feeds as they are on Windows.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

// A file name in the bytes the tool was given it in: on Windows the ANSI code page.
std::string name_of(const fs::path& p) {
#if defined(_WIN32)
  const std::wstring wide = p.filename().wstring();
  // The first call has no buffer and only asks for the length; the second fills a string of that
  // length. Since the wide length is passed instead of -1, no terminating zero is counted or
  // written, and the name compares equal to an ordinary string.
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

// Every entry of a folder and of the folders in it, by path from it ("sub/name"); the content
// of what reads as a small file, nullopt for everything else.
void list_into(const fs::path& folder, const std::string& prefix,
               std::map<std::string, std::optional<std::string>>& entries) {
  // With an error code given, a folder that cannot be opened yields an iterator already at its
  // end, so a missing folder lists as empty instead of throwing.
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    const std::string key = prefix + name_of(entry.path());
    // The check follows links, so a link to a regular file is listed with its target's content,
    // while a dangling link, a folder, a named pipe or a file of 1 MiB and more gets nullopt. A
    // pipe must not be opened here: with no writer on the other end, the open would block the
    // test.
    const bool small_file = entry.is_regular_file(e) && entry.file_size(e) < (1u << 20);
    std::optional<std::string> content;
    if (small_file) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      // Inserting an empty file's buffer sets the fail bit of the string stream but leaves its
      // string empty. The stream's state is therefore not checked, and an empty file is listed as
      // "" and stays distinct from nullopt.
      s << in.rdbuf();
      content = s.str();
    }
    entries[key] = content;
    // A link to a folder counts as a folder for is_directory(), so links are shut out explicitly.
    // Following them would list the same files twice, or recurse without end when a link points
    // back up.
    if (entry.is_directory(e) && !entry.is_symlink(e)) list_into(entry.path(), key + "/", entries);
  }
}

// The map sorts entries by path, so two listings compare equal whatever order the system returned
// the names in. Keys use "/" on Windows too.
std::map<std::string, std::optional<std::string>> folder_contents(const std::string& folder) {
  std::map<std::string, std::optional<std::string>> entries;
  list_into(folder, "", entries);
  return entries;
}

#if !defined(_WIN32)
// The mask keeps the set-user-ID, set-group-ID and sticky bits along with the nine permission
// bits. A path that cannot be examined gives 0, which differs from each mode the cases expect.
// Links are followed.
unsigned mode_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_mode & 07777) : 0u;
}
#endif

std::string fresh_folder(const std::string& name) {
  const std::string work = root_folder + "/" + name + "/work";
  std::error_code e;
  // create_directories() returns false for a folder that already exists, so a name used twice in
  // one run gives an empty string and fails the second test, rather than letting it start among
  // the first one's files. Callers must check for the empty string before building paths from it.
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

using folder_action = std::function<void(const std::string& folder)>;
using file_map = std::map<std::string, std::optional<std::string>>;

// One run of the tool and what it must leave, set up by name:
//   scenario("OnePixel").file("in.raw", "...").run({"in.raw", "out.raw"})
//       .prints(converted).exits(0).leaves({...})
struct scenario {
  // The name is also the case's folder name and its gtest parameter name. It must therefore be
  // unique in the table and consist of letters, digits and underscores, as gtest demands.
  explicit scenario(const char* case_name) : name(case_name) {}

  // Set-up.
  scenario& file(const std::string& file_name, const std::string& content) {
    // These files are written before the prepare action runs, so an action may change their modes
    // or link to them. Naming a file twice keeps the later content.
    before[file_name] = content;
    return *this;
  }
  // The arguments leave out the program name, which invoked_as() sets. Relative paths count from
  // the case's folder, because the tool is started with that folder as its directory.
  scenario& run(std::vector<std::string> args) {
    arguments = std::move(args);
    return *this;
  }
  scenario& invoked_as(std::string argv0) {
    invocation_name = std::move(argv0);
    return *this;
  }
  // Runs after the files exist and before the tool starts. An action may end with an ASSERT or
  // GTEST_SKIP; that leaves the action alone, and the test body then stops before starting the
  // tool.
  scenario& prepare(folder_action action) {
    prepare_action = std::move(action);
    return *this;
  }
  scenario& as_unprivileged_user() {
    unprivileged = true;
    return *this;
  }
  scenario& with_file_size_limit(long long bytes) {
    file_size_limit = bytes;
    return *this;
  }
  scenario& output_to_closed_pipe() {
    closed_output = true;
    return *this;
  }
  // The text completes the sentence "needs ..., which this system lacks" in the skip message, so
  // it is worded as a noun phrase.
  scenario& only_on(platform p, const char* what_it_needs) {
    runs_on = p;
    needs = what_it_needs;
    return *this;
  }
  // Mounts and attributes that only root may set up.
  scenario& needs_root(const char* what_for) {
    root_for = what_for;
    return *this;
  }

  // Expectations.
  scenario& prints(std::string after_banner) {
    // For a run with closed output this value is not compared: nothing can be captured there, so
    // the test expects an empty string, without even the banner.
    expected_output = std::move(after_banner);
    return *this;
  }
  scenario& exits(int status) {
    expected_status = status;
    return *this;
  }
  // Every entry left in the folder and below it, with the content of each small file.
  scenario& leaves(file_map entries) {
    // The comparison is exact in both directions: an entry missing from the folder fails the case,
    // and so does one not named here, such as a leftover temporary. A case that calls neither this
    // nor leaves_files_as_they_were() gets no such check.
    after = std::move(entries);
    return *this;
  }
  // The folder exactly as it was set up by file().
  scenario& leaves_files_as_they_were() {
    // Copies the files known at this moment, so file() has to come earlier in the chain; a file
    // added afterwards would count as an unexpected entry. Things made by the prepare action are
    // not in the copy either, and a case that makes any has to spell them out with leaves().
    after = file_map();
    for (const auto& [file_name, content] : before) (*after)[file_name] = content;
    return *this;
  }
  scenario& verify(folder_action action) {
    // Runs after the tool has ended and before the undo list, so mounts, attributes and folder
    // modes set up by the prepare action are still in place when the action looks.
    verify_action = std::move(action);
    return *this;
  }

  std::string name;
  std::map<std::string, std::string> before;
  std::vector<std::string> arguments;
  std::string invocation_name;
  folder_action prepare_action;
  bool unprivileged = false;
  long long file_size_limit = -1;
  bool closed_output = false;
  platform runs_on = platform::any;
  const char* needs = "";
  const char* root_for = nullptr;
  std::string expected_output;
  // No POSIX exit status is -1, so a case that forgets exits() fails there instead of passing by
  // accident.
  int expected_status = -1;
  // Unset means that the folder is not compared at all; an empty map means that it must be empty.
  // The two have to stay apart, because cases such as MissingSource really demand an empty folder.
  std::optional<file_map> after;
  folder_action verify_action;
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::string times(const std::string& s, std::size_t n) {
  std::string r;
  // The callers ask for up to 32 MiB made of two-byte pieces, so the room is taken once instead of
  // in many regrowths.
  r.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) r += s;
  return r;
}

// The packing rule, written out independently of the library's kernels.
std::string reference_texels(const std::string& pixels) {
  std::string texels;
  // The test i + 3 <= size drops one or two bytes at the end: with 5 bytes, i = 0 passes and i = 3
  // fails, which gives one texel. Fewer than three bytes give an empty string.
  for (std::size_t i = 0; i + 3 <= pixels.size(); i += 3) {
    const auto r = static_cast<unsigned char>(pixels[i]) >> 3;
    const auto g = static_cast<unsigned char>(pixels[i + 1]) >> 3;
    const auto b = static_cast<unsigned char>(pixels[i + 2]) >> 3;
    // Each channel keeps its top five bits: red goes to bits 11 to 15, green to 6 to 10, blue to 1
    // to 5, and bit 0 is left for the opaque flag.
    unsigned v = (static_cast<unsigned>(r) << 11) | (static_cast<unsigned>(g) << 6) |
                 (static_cast<unsigned>(b) << 1);
    // Only a colour that is zero after the shift stays fully zero. Pixel 08 00 00 becomes 0x0801,
    // while 07 07 07 loses all its bits and becomes 0x0000, the same as true black.
    if (v != 0) v |= 1;
    // The high byte goes first whatever the machine's own byte order, so 0xf801 is stored as f8
    // 01.
    texels += static_cast<char>(v >> 8);
    texels += static_cast<char>(v & 0xFF);
  }
  return texels;
}

// Bytes that differ from pixel to pixel and from piece to piece of a run.
std::string varied_pixels(std::size_t bytes) {
  std::string s(bytes, '\0');
  // Bits 13 to 20 of the product form the byte: i = 0 gives 0, i = 1 gives 187, i = 2 gives 119.
  // They depend on the low 32 bits of the product alone, so a 32-bit size_t that wraps yields the
  // same bytes as a 64-bit one.
  for (std::size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

void make_sparse(const std::string& path, unsigned long long size) {
  // The file is created empty and then extended, which leaves a hole that reads as zeros. On a
  // file system that stores holes, gigabytes take next to no blocks and no time to write.
  write_file(path, "");
  std::error_code e;
  fs::resize_file(path, size, e);
  ASSERT_FALSE(e) << e.message();
}

// What a case set up that outlives the run (mounts, attributes, helper processes), undone in
// reverse order however the case ends.
std::vector<std::function<void()>> undo_list;

#if defined(_WIN32)
// Cases that only run on POSIX systems never prepare or verify there.
#define POSIX_ONLY(...) nullptr
#else
// Variadic because the lambdas passed in contain commas, which the preprocessor would otherwise
// take for further arguments. On Windows the whole lambda vanishes, calls like mkfifo included,
// and nullptr leaves the action empty; the test body checks for that before calling it.
#define POSIX_ONLY(...) __VA_ARGS__

unsigned owner_of(const std::string& path) {
  struct stat s {};
  // Failure gives the highest unsigned value rather than 0, since 0 is root's own number and some
  // cases expect it. A missing file then cannot pass for one that root owns.
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_uid) : ~0u;
}

unsigned group_of(const std::string& path) {
  struct stat s {};
  return stat(path.c_str(), &s) == 0 ? static_cast<unsigned>(s.st_gid) : ~0u;
}

// Used as a bare number for both user and group, with no account looked up, so chown, setuid and
// the access-control list all mean the same identity.
constexpr unsigned nobody = 65534;

void change_owner(const std::string& path, unsigned owner, unsigned group) {
  ASSERT_EQ(chown(path.c_str(), owner, group), 0) << path << ": " << std::strerror(errno);
}

#if defined(__linux__)
// A small tmpfs of the case's own at `where`, unmounted when the case ends.
void mount_tmpfs(const std::string& where, const std::string& options) {
  fs::create_directory(where);
  // GTEST_SKIP returns from this helper only. Whoever calls it and goes on to use the mount must
  // ask IsSkipped() first, or the files meant for the small disk land in the ordinary folder under
  // it.
  if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Queued only once the mount has succeeded, so a failed one leaves nothing to undo. The path is
  // captured by value because the action runs long after this call returns. MNT_DETACH takes the
  // mount out of the tree even while something still holds a file on it.
  undo_list.push_back([where] { umount2(where.c_str(), MNT_DETACH); });
}

void bind_mount(const std::string& from, const std::string& onto) {
  // Used with two plain files: from then on the name `onto` shows the file `from`, and its own old
  // content is hidden. A mount point cannot be replaced by a rename, so the tool has to write into
  // the file, and both names show the texels.
  if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  undo_list.push_back([onto] { umount2(onto.c_str(), MNT_DETACH); });
}

// A tmpfs of 256 KiB at FOLDER/small, after `set_up` has put its files there, filled to the
// last block.
void small_full_disk(const std::string& folder, const std::function<void(const std::string& small)>& set_up);

// Fills a file system with one file until no block is left, or with empty files until no
// inode is.
void fill_blocks(const std::string& folder) {
  std::FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Without buffering each fwrite() reaches the file system at once, so a full disk shows as a
  // failed write in the loop condition instead of later, when a buffer is flushed. On a 256 KiB
  // disk the loop ends after 64 blocks at most.
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), block.size(), 1, f) == 1) {
  }
  std::fclose(f);
}

void fill_inodes(const std::string& folder) {
  // The upper bound stops the loop on a file system without an inode limit, where it would
  // otherwise go on until the machine itself ran short; reaching the bound is reported as a
  // failure.
  for (int i = 0; i < 100000; ++i) {
    const int d = open((folder + "/empty" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (d < 0) {
      // Any other error, such as a refused permission, would end the loop too and leave free
      // inodes behind, and the case would then test nothing. Only ENOSPC counts as full.
      ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
      return;
    }
    close(d);
  }
  FAIL() << "the file system never ran out of inodes";
}

void small_full_disk(const std::string& folder, const std::function<void(const std::string& small)>& set_up) {
  // The order of the steps matters: the case's own files go in while there is still room, and the
  // filler takes what is left. If the mount was skipped, filling has to be skipped too, or it
  // would fill the machine's real disk.
  mount_tmpfs(folder + "/small", "size=256k");
  if (testing::Test::IsSkipped()) return;
  set_up(folder + "/small");
  fill_blocks(folder + "/small");
}

// Everything in the folder but the file that filled the disk, whose size no case predicts.
file_map contents_without_filler(const std::string& folder) {
  // Deletes the filler, so the disk is no longer full afterwards. It belongs in a verify action,
  // after the tool has ended and before the undo list takes the mount away.
  fs::remove(folder + "/small/filler");
  return folder_contents(folder);
}

file_map fillers(const std::string& folder, const std::string& prefix) {
  file_map m;
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    const std::string n = entry.path().filename().string();
    // Finding the word at position 0, with the search held to position 0, is a starts-with test.
    // How many empty files fitted depends on the file system, so they are listed from the folder
    // rather than predicted.
    if (n.rfind("empty", 0) == 0) m[prefix + n] = std::string();
  }
  return m;
}

// Sets or clears the append-only attribute of a folder.
void set_append_only(const std::string& folder, bool on) {
  const int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(d, 0);
  int flags = 0;
  // The flags are read first and written back with one bit changed, so other attributes of the
  // folder survive. The comma expression does the change between the two calls, and && keeps it
  // from running when the read failed.
  const bool ok = ioctl(d, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL,
                   ioctl(d, FS_IOC_SETFLAGS, &flags) == 0);
  // Saved before close(), which may overwrite errno and so falsify the reason in the skip message.
  const int error = errno;
  close(d);
  if (!ok) GTEST_SKIP() << "this file system keeps no append-only attribute: " << std::strerror(error);
}

void append_only_folder(const std::string& folder) {
  set_append_only(folder, true);
  // The attribute has to come off again before the end of the run: while it is set, not even root
  // can remove the entries of the folder, and the final clean-up would fail.
  undo_list.push_back([folder] { set_append_only(folder, false); });
}

// An access-control list as the system stores it: denies the user nobody, lets the owner read
// and write, everyone else read.
std::string denying_access_list() {
  std::string blob;
  // Writes the lowest byte first, as the stored format demands on any machine: put(2, 4) appends
  // 02 00 00 00.
  auto put = [&blob](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // version
  const unsigned none = 0xFFFFFFFFu;
  // Each row is tag, permission bits and id: owner 6, the user nobody 0, owning group 4, mask 4,
  // others 4. Entries without an id of their own carry all ones. The kernel wants the rows in
  // ascending tag order and a mask as soon as a single user is named. Header and rows come to 4 +
  // 5 * 8 = 44 bytes.
  const unsigned entries[][3] = {{1, 6, none}, {2, 0, nobody}, {4, 4, none}, {0x10, 4, none}, {0x20, 4, none}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return blob;
}

std::string access_list_of(const std::string& path) {
  // Far more room than the 44 bytes of the list compared here. A file without a list, or with one
  // too long for the buffer, makes the call fail and gives an empty string, so the comparison with
  // the expected list fails as well.
  char value[256];
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

void give_access_list(const std::string& path) {
  const std::string blob = denying_access_list();
  if (setxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access-control lists: " << std::strerror(errno);
  }
}

// Watches a file for a close after writing, which file watchers take for a change.
int close_write_watch = -1;

void watch_for_close_after_write(const std::string& path) {
  // Non-blocking, so that saw_close_after_write() returns at once when nothing happened; an
  // ordinary read would wait forever in exactly the case that should pass.
  close_write_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(close_write_watch, 0);
  // The watch belongs to the file, not to its name, so it stays with the old content when another
  // file is renamed over it. It must be set after the old file was written, because the close of
  // that write would count as well; prepare actions run late enough.
  ASSERT_GE(inotify_add_watch(close_write_watch, path.c_str(), IN_CLOSE_WRITE), 0);
  undo_list.push_back([] { close(close_write_watch); });
}

bool saw_close_after_write() {
  alignas(struct inotify_event) char events[4096];
  // One read is enough, since the tool has ended and its events are queued by then. With no event
  // it returns -1, the loop is not entered and the answer is false.
  const ssize_t length = read(close_write_watch, events, sizeof events);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
    // The replaced file's removal is told too, whatever the watch asked for.
    if ((event->mask & IN_CLOSE_WRITE) != 0) return true;
    // Records vary in length: each is a fixed head followed by len bytes of name and padding.
    // Advancing by the head's size alone would land in the middle of a name.
    at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
  }
  return false;
}
#endif

// A reader that opens a named pipe and leaves at once.
pid_t quitting_reader = -1;

void start_quitting_reader(const std::string& fifo) {
  quitting_reader = fork();
  if (quitting_reader == 0) {
    // Opening a pipe for reading blocks until somebody opens it for writing, so the child waits
    // here for the tool. It then exits without reading, and the tool finds its pipe without a
    // reader. The case's 300000 source bytes make 200000 bytes of texels, more than a Linux pipe
    // holds by default, so the tool cannot finish before noticing.
    const int d = open(fifo.c_str(), O_RDONLY);
    // _exit() skips the exit handlers and buffered output that the child inherited; with exit(),
    // the test program's pending output could be printed twice.
    _exit(d >= 0 ? 0 : 1);
  }
  ASSERT_GT(quitting_reader, 0);
  undo_list.push_back([] {
    // If the tool never opened the pipe, the child is still blocked in open() and would never end
    // on its own. The kill has no effect on a child that has already exited, and waitpid() then
    // collects it either way.
    kill(quitting_reader, SIGKILL);
    waitpid(quitting_reader, nullptr, 0);
  });
}
#endif

// A name of 255 bytes, the longest most file systems take: its temporary needs a shorter one.
const std::string longest_name = repeat('n', 251) + ".raw";

std::vector<scenario> cases() {
  using folder = const std::string&;
  // Sources below three bytes expect the out-of-memory message, and one or two bytes after the
  // last pixel are dropped: 6 * 65536 + 5 bytes hold 131073 whole pixels and give 262146 bytes of
  // texels. Byte strings that contain a zero are built with their length, since a plain literal
  // would stop there. The calls of a chain may come in any order, except that
  // leaves_files_as_they_were() must follow file().
  std::vector<scenario> all = {
      scenario("NoArguments").invoked_as("./Tools/TinCtor")
          .prints(help + "\n Usage ./Tools/TinCtor" + usage_tail).exits(2).leaves({}),
      scenario("OneArgument").file("in.raw", red_then_blue).run({"in.raw"})
          .invoked_as("C:\\Odd Path\\TINCTOR.EXE")
          .prints(help + "\n Usage C:\\Odd Path\\TINCTOR.EXE" + usage_tail).exits(2)
          .leaves_files_as_they_were(),
      scenario("ThreeArguments").file("in.raw", red_then_blue).run({"in.raw", "out.raw", "extra"})
          .invoked_as("tinctor").prints(help + "\n Usage tinctor" + usage_tail).exits(2)
          .leaves_files_as_they_were(),
      scenario("MissingSource").run({"missing.raw", "out.raw"})
          .prints(not_found("missing.raw")).exits(1).leaves({}),
      scenario("EmptySource").file("in.raw", "").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("OneByteSource").file("in.raw", "\xff").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("TwoByteSource").file("in.raw", "\xff\xff").run({"in.raw", "out.raw"})
          .prints(out_of_memory).exits(1).leaves_files_as_they_were(),
      scenario("OnePixel").file("in.raw", "\xff\xff\xff").run({"in.raw", "out.raw"})
          .prints(converted).exits(0)
          .leaves({{"in.raw", "\xff\xff\xff"}, {"out.raw", "\xff\xff"}}),
      scenario("OnePixelAndOneByte").file("in.raw", std::string("\x08\x00\x00\x01", 4))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", std::string("\x08\x00\x00\x01", 4)}, {"out.raw", "\x08\x01"}}),
      scenario("OnePixelAndTwoBytes").file("in.raw", std::string("\x00\x00\x08\xff\xff", 5))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", std::string("\x00\x00\x08\xff\xff", 5)},
                   {"out.raw", std::string("\x00\x03", 2)}}),
      scenario("TextModeBytesPassThrough").file("in.raw", text_mode_pixels)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", text_mode_pixels}, {"out.raw", text_mode_texels}}),
      scenario("SameFileForBoth").file("in.raw", red_then_blue).run({"in.raw", "in.raw"})
          .prints(converted).exits(0).leaves({{"in.raw", red_then_blue_texels}}),
      scenario("LongerDestinationIsReplaced").file("in.raw", red_then_blue)
          .file("out.raw", repeat('x', 100)).run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}}),
      scenario("MissingDestinationFolder").file("in.raw", red_then_blue)
          .run({"in.raw", "no/such/out.raw"}).prints(open_problem("no/such/out.raw")).exits(1)
          .leaves_files_as_they_were(),
      scenario("EmptyDestinationName").file("in.raw", red_then_blue).run({"in.raw", ""})
          .prints(open_problem("")).exits(1).leaves_files_as_they_were(),
      scenario("PathsAreEchoedLiterally").run({"100% %s %n \xc3\xa9t\xc3\xa9.raw", "out.raw"})
          .prints(not_found("100% %s %n \xc3\xa9t\xc3\xa9.raw")).exits(1).leaves({}),
      scenario("OddDestinationNameIsKept").file("in.raw", red_then_blue)
          .run({"in.raw", "out %d \xc3\xbc.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out %d \xc3\xbc.raw", red_then_blue_texels}}),
      scenario("OddDestinationNameInMessage").file("in.raw", red_then_blue)
          .run({"in.raw", "%s dir/%n.raw"}).prints(open_problem("%s dir/%n.raw")).exits(1)
          .leaves_files_as_they_were(),
      scenario("SourceOfTwoGibibytes").run({"big.raw", "out.raw"}).prints(no_length).exits(1)
          .leaves({{"big.raw", std::nullopt}})
          .prepare([](folder f) { make_sparse(f + "/big.raw", 1ull << 31); }),
      scenario("SourceOfFourGibibytesAndOnePixel").run({"big.raw", "out.raw"}).prints(no_length)
          .exits(1).leaves({{"big.raw", std::nullopt}})
          .prepare([](folder f) { make_sparse(f + "/big.raw", (1ull << 32) + 3); }),
      // A source read in several pieces, ending in a short one, on and off a pixel's edge.
      scenario("SourceOfOnePieceLessOneByte").file("in.raw", varied_pixels(3 * 65536 - 1))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", varied_pixels(3 * 65536 - 1)},
                   {"out.raw", reference_texels(varied_pixels(3 * 65536 - 1))}}),
      scenario("SourceOfOnePieceExactly").file("in.raw", varied_pixels(3 * 65536))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", varied_pixels(3 * 65536)},
                   {"out.raw", reference_texels(varied_pixels(3 * 65536))}}),
      scenario("SourceOfOnePieceAndOneByte").file("in.raw", varied_pixels(3 * 65536 + 1))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", varied_pixels(3 * 65536 + 1)},
                   {"out.raw", reference_texels(varied_pixels(3 * 65536))}}),
      scenario("SourceOfTwoPiecesAndAPixelAndTwoBytes").file("in.raw", varied_pixels(6 * 65536 + 5))
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", varied_pixels(6 * 65536 + 5)},
                   {"out.raw", reference_texels(varied_pixels(6 * 65536 + 5))}}),
      scenario("LongestDestinationNameIsReplaced").file("in.raw", red_then_blue)
          .file(longest_name, "old").run({"in.raw", longest_name}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {longest_name, red_then_blue_texels}}),

      // Where POSIX systems and Windows differ.
      scenario("FolderAsSource").run({"sub", "out.raw"}).prints(read_error("sub")).exits(1)
          .leaves({{"sub", std::nullopt}})
          .prepare([](folder f) { fs::create_directory(f + "/sub"); })
          .only_on(platform::posix, "a folder that opens for reading"),
      scenario("FolderAsSourceOnWindows").run({"sub", "out.raw"}).prints(not_found("sub")).exits(1)
          .leaves({{"sub", std::nullopt}})
          .prepare([](folder f) { fs::create_directory(f + "/sub"); })
          .only_on(platform::windows, "a folder that cannot be opened as a file"),
      scenario("NullDeviceDestination").file("in.raw", red_then_blue).run({"in.raw", "/dev/null"})
          .prints(converted).exits(0).leaves_files_as_they_were()
          .only_on(platform::posix, "/dev/null"),
      scenario("NulDestination").file("in.raw", red_then_blue).run({"in.raw", "NUL"})
          .prints(converted).exits(0).leaves_files_as_they_were()
          .only_on(platform::windows, "NUL"),
      scenario("FullDeviceDestination").file("in.raw", red_then_blue).run({"in.raw", "/dev/full"})
          .prints(write_error("/dev/full")).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "/dev/full"),
      scenario("ReadOnlyAttributeKeepsTheDestination").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(open_problem("out.raw"))
          .exits(1).leaves_files_as_they_were()
          .prepare([](folder f) {
            // Windows keeps one read-only attribute instead of separate write bits, so all three
            // write permissions are taken away together to have it set.
            fs::permissions(f + "/out.raw", fs::perms::owner_write | fs::perms::group_write |
                                                 fs::perms::others_write,
                            fs::perm_options::remove);
            // wine run by root maps the attribute to permission bits that root passes over.
            if (std::ofstream(f + "/out.raw", std::ios::app).is_open()) {
              GTEST_SKIP() << "this system lets the tests write a read-only file (wine as root)";
            }
          })
          .only_on(platform::windows, "a read-only attribute that binds everyone"),
      scenario("PipeAsSource").run({"fifo", "out.raw"}).prints(not_positioned).exits(1)
          .leaves({{"fifo", std::nullopt}})
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0644), 0); }))
          .only_on(platform::posix, "named pipes"),
      scenario("PipeDestinationWhoseReaderQuits").file("in.raw", varied_pixels(300000))
          .run({"in.raw", "fifo"}).prints(write_error("fifo")).exits(1)
          .leaves({{"in.raw", varied_pixels(300000)}, {"fifo", std::nullopt}})
          .prepare(POSIX_ONLY([](folder f) {
            // The pipe must exist before the reader is forked, because the child opens it by name
            // straight away.
            ASSERT_EQ(mkfifo((f + "/fifo").c_str(), 0666), 0);
            start_quitting_reader(f + "/fifo");
          }))
          .only_on(platform::posix, "named pipes"),
      scenario("ClosedStandardOutputKeepsTheStatus").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).output_to_closed_pipe().prints("").exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .only_on(platform::posix, "pipes as standard output"),
      scenario("SymbolicLinkDestinationReplacesItsTarget").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels},
                   {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_symlink("target.raw", f + "/link.raw"); })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/link.raw")) << "the link was replaced"; })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("DanglingLinkGetsItsTargetCreated").file("in.raw", red_then_blue)
          .run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt},
                   {"sub/new.raw", red_then_blue_texels}, {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            // The folder for the target is there but the target is not, so writing through the
            // link creates sub/new.raw. The link's text is relative and resolves from the folder
            // that holds the link, not from the directory of whoever opens it.
            fs::create_directory(f + "/sub");
            fs::create_symlink("sub/new.raw", f + "/link.raw");
          })
          .verify([](folder f) { EXPECT_TRUE(fs::is_symlink(f + "/link.raw")) << "the link was replaced"; })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("LinkIntoAMissingFolder").file("in.raw", red_then_blue).run({"in.raw", "link.raw"})
          .prints(open_problem("link.raw")).exits(1).leaves({{"in.raw", red_then_blue}, {"link.raw", std::nullopt}})
          .prepare([](folder f) { fs::create_symlink("no/such/out.raw", f + "/link.raw"); })
          .only_on(platform::posix, "symbolic links without special rights"),
      scenario("LinkToAHardLinkedFileWritesEveryName").file("in.raw", red_then_blue)
          .file("target.raw", "old").run({"in.raw", "link.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"target.raw", red_then_blue_texels},
                   {"other.raw", red_then_blue_texels}, {"link.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            // Two names for one file mean that a rename onto target.raw would leave other.raw with
            // the old content. That both names show the new texels proves that the file itself was
            // written, reached here through a link.
            fs::create_hard_link(f + "/target.raw", f + "/other.raw");
            fs::create_symlink("target.raw", f + "/link.raw");
          })
          .only_on(platform::posix, "symbolic and hard links"),
      scenario("HardLinkedDestinationIsWrittenForEveryName").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels},
                   {"other.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); })
          .only_on(platform::posix, "hard links on every file system"),
      scenario("HardLinkedSourceAndDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue_texels}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { fs::create_hard_link(f + "/in.raw", f + "/out.raw"); })
          .only_on(platform::posix, "hard links on every file system"),
      scenario("NewDestinationGetsPlainCreatePermissions").file("in.raw", red_then_blue)
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0644u); }))
          .only_on(platform::posix, "permission bits"),
      scenario("ReplacedDestinationKeepsItsPermissions").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0604), 0); }))
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0604u); }))
          .only_on(platform::posix, "permission bits"),
      scenario("WriteCutShortKeepsTheOldDestination").file("in.raw", repeat('\x80', 300))
          .file("out.raw", "old").run({"in.raw", "out.raw"}).with_file_size_limit(64)
          .prints(write_error("out.raw")).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "file-size limits"),
      // The limit leaves room for the message on standard output, which it binds too.
      scenario("WriteCutShortKeepsTheOldDestinationOfTheLongestName").file("in.raw", repeat('\x80', 3000))
          .file(longest_name, "old").run({"in.raw", longest_name}).with_file_size_limit(512)
          .prints(write_error(longest_name)).exits(1).leaves_files_as_they_were()
          .only_on(platform::posix, "file-size limits"),
      // In place, the room is asked for before the old content is touched.
      scenario("WriteCutShortInPlaceKeepsTheOldContent").file("in.raw", repeat('\x80', 300))
          .file("out.raw", "old").run({"in.raw", "out.raw"}).with_file_size_limit(64)
          .prints(write_error("out.raw")).exits(1)
          .leaves({{"in.raw", repeat('\x80', 300)}, {"out.raw", "old"}, {"other.raw", "old"}})
          .prepare([](folder f) { fs::create_hard_link(f + "/out.raw", f + "/other.raw"); })
          .only_on(platform::posix, "file-size limits"),
      scenario("ReadOnlyDestinationIsLeftAlone").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).as_unprivileged_user().prints(open_problem("out.raw")).exits(1)
          .leaves_files_as_they_were()
          .prepare(POSIX_ONLY([](folder f) { ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0444), 0); }))
          .verify(POSIX_ONLY([](folder f) { EXPECT_EQ(mode_of(f + "/out.raw"), 0444u); }))
          .only_on(platform::posix, "switching to an unprivileged user"),
      scenario("ClosedFolderFallsBackToWritingInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare(POSIX_ONLY([](folder f) {
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0666), 0);
            // Without write permission on the folder no temporary can be created in it, while mode
            // 0666 still lets the unprivileged user write the file. Writing in place is the one
            // way left.
            ASSERT_EQ(chmod(f.c_str(), 0555), 0);
            // Puts back the mode that fresh_folder() gave the folder, however the case ends.
            undo_list.push_back([f] { chmod(f.c_str(), 0777); });
          }))
          .only_on(platform::posix, "switching to an unprivileged user"),
#if defined(__linux__)
      // Owner, group and access-control list of a replaced file.
      scenario("RootKeepsTheOwnerOfAReplacedFile").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).needs_root("giving a file to another user")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { change_owner(f + "/out.raw", nobody, nobody); })
          .verify([](folder f) {
            // A replacement created by root starts out as root's own, so finding nobody as user
            // and group shows that the tool handed the new file over before or after the rename.
            EXPECT_EQ(owner_of(f + "/out.raw"), nobody);
            EXPECT_EQ(group_of(f + "/out.raw"), nobody);
          }),
      scenario("SetGroupIdFolderKeepsTheFilesGroup").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .needs_root("a folder of root's group that hands it to new files")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            change_owner(f, 0, 0);
            // In a folder with the set-group-ID bit, new files take the folder's group, here group
            // 0, rather than their creator's. The replacement therefore starts in the wrong group,
            // and with mode 0640 that group would gain the right to read it.
            ASSERT_EQ(chmod(f.c_str(), 02777), 0);
            change_owner(f + "/out.raw", nobody, nobody);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0640), 0);
          })
          .verify([](folder f) {
            EXPECT_EQ(group_of(f + "/out.raw"), nobody) << "handed to the folder's group";
            EXPECT_EQ(mode_of(f + "/out.raw"), 0640u);
          }),
      scenario("AccessControlListIsKept").file("in.raw", red_then_blue).file("out.raw", "old")
          .run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { give_access_list(f + "/out.raw"); })
          .verify([](folder f) { EXPECT_EQ(access_list_of(f + "/out.raw"), denying_access_list()); }),
      scenario("OtherUsersFileInAStickyFolderIsWrittenInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).as_unprivileged_user()
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            // In a sticky folder a file can be renamed over or removed only by its owner, the
            // folder's owner or root. The unprivileged tool may create a temporary there but not
            // put it in place of out.raw, whose mode 0666 still allows writing into it. An
            // unchanged owner shows that this is what happened.
            ASSERT_EQ(chmod(f.c_str(), 01777), 0);
            ASSERT_EQ(chmod((f + "/out.raw").c_str(), 0666), 0);
          })
          .verify([](folder f) { EXPECT_EQ(owner_of(f + "/out.raw"), 0u); }),
      scenario("ReplacingSendsNoCloseAfterWriteToTheOldFile").file("in.raw", red_then_blue)
          .file("out.raw", "old").run({"in.raw", "out.raw"}).prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}})
          .prepare([](folder f) { watch_for_close_after_write(f + "/out.raw"); })
          .verify([](folder) { EXPECT_FALSE(saw_close_after_write()); }),
      // Small real file systems.
      scenario("FullDiskKeepsTheOldDestination").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            // The old file is written inside the mount, before the disk is filled. The 600000
            // source bytes need 400000 bytes of texels, more than the whole 256 KiB disk, so the
            // write would fail even if freeing the old file gave some room back.
            small_full_disk(f, [](folder small) { write_file(small + "/out.raw", "old"); });
          })
          .verify([](folder f) {
            // The whole listing is compared, so a temporary left on the full disk fails the case
            // just as a damaged old file does.
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"small", std::nullopt},
                                {"small/out.raw", "old"}}));
          }),
      scenario("FullDiskKeepsTheOldTargetOfALink").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "link.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("link.raw")).exits(1)
          .prepare([](folder f) {
            // The link lies outside the small disk and its target on it, so a temporary placed
            // beside the link would find room. Its target does not exist yet, which a symbolic
            // link allows.
            fs::create_symlink("small/target.raw", f + "/link.raw");
            small_full_disk(f, [](folder small) { write_file(small + "/target.raw", "old"); });
          })
          .verify([](folder f) {
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"link.raw", "old"},
                                {"small", std::nullopt}, {"small/target.raw", "old"}}));
          }),
      scenario("FullDiskInPlaceKeepsTheOldContent").file("in.raw", varied_pixels(600000))
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            small_full_disk(f, [](folder small) {
              // The second name forces writing in place, where there is no temporary to fail
              // first: the old content would be lost if the file were emptied before room for the
              // texels was certain. Hard links cannot cross file systems, so both names are made
              // on the small disk.
              write_file(small + "/out.raw", "old");
              fs::create_hard_link(small + "/out.raw", small + "/other.raw");
            });
          })
          .verify([](folder f) {
            EXPECT_EQ(contents_without_filler(f),
                      (file_map{{"in.raw", varied_pixels(600000)}, {"small", std::nullopt},
                                {"small/out.raw", "old"}, {"small/other.raw", "old"}}));
          }),
      scenario("NoFreeInodeKeepsTheOldDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "small/out.raw"}).needs_root("mounting a small tmpfs")
          .prints(write_error("small/out.raw")).exits(1)
          .prepare([](folder f) {
            // Here blocks are plentiful and inodes are what runs out: the old file takes its inode
            // first, then empty files use up the rest. No temporary can be created, although four
            // bytes of texels would easily fit.
            mount_tmpfs(f + "/small", "size=1m,nr_inodes=8");
            write_file(f + "/small/out.raw", "old");
            fill_inodes(f + "/small");
          })
          .verify([](folder f) {
            // The number of empty files is taken from the folder, and the fixed entries are added
            // to it. Nothing is deleted first, because an empty file fills its place without
            // hiding anything.
            file_map expected = fillers(f + "/small", "small/");
            expected.insert({{"in.raw", red_then_blue}, {"small", std::nullopt}, {"small/out.raw", "old"}});
            EXPECT_EQ(folder_contents(f), expected);
          }),
      scenario("MountPointDestinationIsWrittenInPlace").file("in.raw", red_then_blue)
          .file("out.raw", "old").file("other.raw", "other").run({"in.raw", "out.raw"})
          .needs_root("bind mounts").prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"out.raw", red_then_blue_texels}, {"other.raw", red_then_blue_texels}})
          .prepare([](folder f) { bind_mount(f + "/other.raw", f + "/out.raw"); }),
      scenario("AppendOnlyFolderIsWrittenInPlace").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).needs_root("the append-only attribute")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            write_file(f + "/sub/out.raw", "old");
            // An append-only folder accepts new entries but lets none be renamed or removed. A
            // temporary made there could neither be moved onto out.raw nor be cleaned up, so the
            // old file has to be written directly, and the listing would show a stranded
            // temporary.
            append_only_folder(f + "/sub");
          }),
      scenario("AppendOnlyFolderGetsANewDestination").file("in.raw", red_then_blue)
          .run({"in.raw", "sub/out.raw"}).needs_root("the append-only attribute")
          .prints(converted).exits(0)
          .leaves({{"in.raw", red_then_blue}, {"sub", std::nullopt}, {"sub/out.raw", red_then_blue_texels}})
          .prepare([](folder f) {
            fs::create_directory(f + "/sub");
            // No out.raw exists this time. The folder still accepts a new entry, but once made it
            // cannot be renamed, so the result has to be created under its final name.
            append_only_folder(f + "/sub");
          }),
#endif
  };
  return all;
}

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const scenario& c, std::ostream* os) { *os << c.name; }

class Run : public testing::TestWithParam<scenario> {};

// Runs the undo list however the case ends.
struct undo_at_end {
  undo_at_end() = default;
  undo_at_end(const undo_at_end&) = delete;
  undo_at_end& operator=(const undo_at_end&) = delete;
  ~undo_at_end() {
    // Last in, first out: what was set up on top of something else goes before it. Each action is
    // called while it is still on the list and dropped afterwards.
    while (!undo_list.empty()) {
      undo_list.back()();
      undo_list.pop_back();
    }
  }
};

bool running_as_root() {
#if defined(_WIN32)
  // Makes each case with needs_root() skip on Windows.
  return false;
#else
  return geteuid() == 0;
#endif
}

TEST_P(Run, PrintsExitsAndLeavesFilesAsExpected) {
  const scenario& c = GetParam();
  // The skips come before fresh_folder(), so a case that cannot run leaves nothing on disk.
  if (c.runs_on != platform::any && c.runs_on != this_platform) {
    GTEST_SKIP() << "needs " << c.needs << ", which this system lacks";
  }
  if (c.root_for != nullptr && !running_as_root()) {
    GTEST_SKIP() << "needs root for " << c.root_for;
  }
  if (c.unprivileged && !launch::can_drop_privileges()) {
    GTEST_SKIP() << "running as root and cannot switch to an unprivileged user";
  }
  const std::string folder = fresh_folder(c.name);
  ASSERT_FALSE(folder.empty());
  // Must stand before the prepare action: its destructor then undoes whatever was queued even when
  // the set-up fails or skips halfway, or when an ASSERT below leaves the test early.
  const undo_at_end undo;
  for (const auto& [file_name, content] : c.before) write_file(folder + "/" + file_name, content);
  if (c.prepare_action) c.prepare_action(folder);
  // An ASSERT or a skip inside a helper or a prepare action ends only that function. Without this
  // line the tool would run on a half-made set-up and report misleading failures.
  if (IsSkipped() || HasFatalFailure()) return;

  launch::options o;
  o.invocation_name = c.invocation_name;
  o.arguments = c.arguments;
  o.directory = folder;
  o.as_unprivileged_user = c.unprivileged;
  o.file_size_limit = c.file_size_limit;
  o.output_to_closed_pipe = c.closed_output;
  const launch::outcome r = launch::run(o);

  // If the tool could not be started, the other fields describe no run, so the test stops instead
  // of adding failures that only follow from this one.
  ASSERT_TRUE(r.started);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.status;
  EXPECT_EQ(r.standard_output, c.closed_output ? std::string() : text(banner + c.expected_output));
  EXPECT_EQ(r.standard_error, "");
  EXPECT_EQ(r.status, c.expected_status);
  if (c.verify_action) c.verify_action(folder);
  // Cases on mounts of their own list the folder in verify(), before the mounts go.
  if (c.after) {
    // Compares paths and contents together, so one check covers the result, the untouched source
    // and the absence of leftovers. It comes after the verify action, which must not change the
    // folder in a case that also sets the expected entries.
    EXPECT_EQ(folder_contents(folder), *c.after);
  }
}

// The last argument names each test after its case instead of its index, so a single one can be
// chosen with a filter such as *OnePixel.
INSTANTIATE_TEST_SUITE_P(Each, Run, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<scenario>& p) { return p.param.name; });

bool has_temporary(const std::string& folder) {
  for (const auto& [name, content] : folder_contents(folder)) {
    // Searches the whole relative path, so a temporary in a folder below is found as well.
    if (name.find(".tinctor-") != std::string::npos) return true;
  }
  return false;
}

#if !defined(_WIN32)
// Starts runs until one is caught with its temporary in `watched`, does `act` to it then, and
// returns how that run ended. False in `caught` when every run finished first.
launch::outcome act_while_writing(const launch::options& o, const std::string& watched,
                                  const std::function<void(launch::process)>& act, bool& caught) {
  caught = false;
  launch::outcome r;
  // A fast machine can finish a run between two looks at the folder, so a miss is retried, ten
  // runs at most. Once the action has been applied the loop ends, and `r` is then the outcome of
  // that very run.
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    const launch::process p = launch::start(o);
    while (launch::running(p)) {
      if (has_temporary(watched)) {
        // Called at most once per run, while the process has just been seen running and its
        // temporary exists. The break then moves on to finish(), which collects the run's end.
        act(p);
        caught = true;
        break;
      }
      usleep(100);
    }
    r = launch::finish(p);
    // Output of a process begun with start() is read back from its capture file here, after the
    // run has ended and nothing more can be added to it.
    r.standard_output = read_file(launch::capture_path(o, "stdout"));
  }
  return r;
}

// One texel, 0x5295, for every pixel of 0x55 bytes.
constexpr std::size_t large_pixels = std::size_t{16} << 20;
// 48 MiB, so that the run lasts long enough to be caught at work. It is also above the 1 MiB limit
// of list_into(), so looking for the temporary does not read the source each time. The texel
// follows from 0x55 >> 3 = 10: 0x5000 | 0x0280 | 0x0014 | 1 = 0x5295.
const std::string large_source(3 * large_pixels, '\x55');

std::string large_texels(std::size_t pixels) { return times("\x52\x95", pixels); }

// Every signal that ends a process by default, sent while the temporary exists: the run ends
// of it, having shown its banner, and leaves the old destination and no temporary.
TEST(Interrupted, AnyEndingSignalLeavesNoTemporaryBehind) {
  const std::string folder = fresh_folder("Interrupted");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", large_source);
  // SIGKILL is absent because no process can catch it, so nothing could be cleaned up on its
  // arrival.
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
    // Written anew for each signal, so that one signal's failure does not spoil the check for the
    // next.
    write_file(folder + "/out.raw", "old");
    launch::options o;
    o.arguments = {"in.raw", "out.raw"};
    o.directory = folder;
    bool caught = false;
    const launch::outcome r = act_while_writing(
        o, folder, [signal_number](launch::process p) { launch::send_signal(p, signal_number); }, caught);
    if (!caught) {
      ADD_FAILURE() << "signal " << signal_number << ": every run finished before its temporary was seen";
      // Goes on with the next signal instead of leaving the test, so one unlucky signal does not
      // hide the results of the others.
      continue;
    }
    EXPECT_FALSE(r.exited) << "signal " << signal_number;
    // For a run that did not exit by itself, status holds the number of the signal that ended it.
    // Catching the signal, cleaning up and then exiting normally would fail here: the caller must
    // still see the signal.
    EXPECT_EQ(r.status, signal_number);
    // The banner alone, without the closing message, also shows that it was really written out
    // before the conversion and was not still waiting in a buffer when the signal came.
    EXPECT_EQ(r.standard_output, banner) << "signal " << signal_number;
    EXPECT_FALSE(has_temporary(folder)) << "signal " << signal_number;
    EXPECT_EQ(read_file(folder + "/out.raw"), "old") << "signal " << signal_number;
  }
}

// A hang-up the caller chose to ignore (nohup) stays ignored: the run carries on.
TEST(Interrupted, IgnoredHangUpIsSurvived) {
  const std::string folder = fresh_folder("IgnoredHangUp");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", large_source);
  write_file(folder + "/out.raw", "old");
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  // An ignored signal stays ignored across exec, so the tool starts with the hang-up already
  // switched off, as it does under nohup. If it installed its own handler regardless, the signal
  // sent below would end it.
  o.ignored_signals = {SIGHUP};
  bool caught = false;
  const launch::outcome r =
      act_while_writing(o, folder, [](launch::process p) { launch::send_signal(p, SIGHUP); }, caught);
  ASSERT_TRUE(caught) << "every run finished before its temporary was seen";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standard_output, banner + converted);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print both strings of 32 MiB on a
  // mismatch.
  EXPECT_TRUE(read_file(folder + "/out.raw") == large_texels(large_pixels)) << "texels differ";
  EXPECT_FALSE(has_temporary(folder));
}

// Exactly the length found at the start is read: a source that shrinks during the run is a read
// error that keeps the old destination, one that grows adds nothing.
TEST(ChangingSource, ShrinkingIsAReadErrorAndGrowingAddsNothing) {
  struct change {
    const char* name;
    std::function<void(const std::string& source)> make;
    std::string expected_output;
    int expected_status;
    bool replaced;
  };
  // The temporary's appearance is the cue for each change. Shrinking leaves 3072 bytes of the 48
  // MiB, so a later read comes up short. Growing appends 3 MiB of 0xff, which would show as
  // additional 0xffff texels if the tool read to the end of the file instead of to the length it
  // first found.
  const std::vector<change> changes = {
      {"Shrinks", [](const std::string& s) { truncate(s.c_str(), 3 * 1024); }, read_error("in.raw"), 1, false},
      {"Grows", [](const std::string& s) { std::ofstream(s, std::ios::app | std::ios::binary) << repeat('\xff', 3 << 20); },
       converted, 0, true},
  };
  for (const change& c : changes) {
    const std::string folder = fresh_folder(std::string("ChangingSource") + c.name);
    ASSERT_FALSE(folder.empty());
    write_file(folder + "/in.raw", large_source);
    write_file(folder + "/out.raw", "old");
    launch::options o;
    o.arguments = {"in.raw", "out.raw"};
    o.directory = folder;
    bool caught = false;
    const launch::outcome r =
        act_while_writing(o, folder, [&](launch::process) { c.make(folder + "/in.raw"); }, caught);
    ASSERT_TRUE(caught) << c.name << ": every run finished before its temporary was seen";
    EXPECT_EQ(r.standard_output, banner + c.expected_output) << c.name;
    EXPECT_EQ(r.status, c.expected_status) << c.name;
    EXPECT_FALSE(has_temporary(folder)) << c.name;
    const std::string now = read_file(folder + "/out.raw");
    // The success message and a zero status would not reveal lost texels, so the content itself is
    // compared; the size in the message tells a short result from a wrong one.
    EXPECT_TRUE(c.replaced ? now == large_texels(large_pixels) : now == "old") << c.name << ": " << now.size() << " bytes";
  }
}

// The destination's folder swapped for a link elsewhere during the run: the result lands in the
// folder that was named when the run started, and no temporary is stranded.
TEST(MovingFolder, ResultLandsInTheFolderFirstFound) {
  const std::string folder = fresh_folder("MovingFolder");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", large_source);
  fs::create_directory(folder + "/sub");
  fs::create_directory(folder + "/elsewhere");
  write_file(folder + "/sub/out.raw", "old");
  launch::options o;
  o.arguments = {"in.raw", "sub/out.raw"};
  o.directory = folder;
  bool caught = false;
  const launch::outcome r = act_while_writing(o, folder + "/sub", [&](launch::process) {
    // After these two steps the path sub/out.raw leads into `elsewhere`. A tool that used the path
    // again for its final rename would miss its own temporary, now in `moved`, so it has to keep
    // hold of the folder it first opened.
    fs::rename(folder + "/sub", folder + "/moved");
    fs::create_directory_symlink("elsewhere", folder + "/sub");
  }, caught);
  ASSERT_TRUE(caught) << "every run finished before its temporary was seen";
  EXPECT_EQ(r.standard_output, banner + converted);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(folder + "/moved/out.raw") == large_texels(large_pixels)) << "texels differ";
  // Nothing may have passed through the new link, neither the result nor a temporary.
  EXPECT_TRUE(fs::is_empty(folder + "/elsewhere"));
  EXPECT_FALSE(has_temporary(folder + "/moved"));
}

#if defined(__linux__)
// Another user watching the folder never gets to open the temporary of a private file.
TEST(PrivateFile, NewContentIsNotReadableEarly) {
  if (geteuid() != 0 || !launch::can_drop_privileges()) GTEST_SKIP() << "needs root and a second user";
  const std::string folder = fresh_folder("PrivateFile");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", large_source);
  write_file(folder + "/out.raw", "old");
  ASSERT_EQ(chmod((folder + "/out.raw").c_str(), 0600), 0);
  // Two one-way signals between the processes: the child writes a byte to `ready` once it is
  // watching, and the parent closes `stop` when the run is over.
  int ready[2], stop[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(stop), 0);
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(ready[0]);
    // The child has to drop its own copy of the writing end. While any copy is open the pipe does
    // not report its end, and the child would wait forever for the parent's close.
    close(stop[1]);
    // The group goes first, since after setuid() the process no longer has the right to change it.
    // The early exit codes 100 to 102 all have bit 0x10 clear, so none of them can pass for a
    // watcher that saw the temporary.
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, folder.c_str(), IN_CREATE) < 0) _exit(101);
    // Sent only after the watch is in place, so the tool cannot create its temporary before anyone
    // is looking.
    if (write(ready[1], "r", 1) != 1) _exit(102);
    int seen = 0, opened = 0;
    alignas(struct inotify_event) char buffer[4096];
    while (true) {
      struct pollfd waits[2] = {{events, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0) continue;
      // Events are looked at before the stop signal, and the stop is obeyed only when no event is
      // waiting. The creations still queued when the run ends are therefore counted.
      if (waits[0].revents & POLLIN) {
        const ssize_t n = read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
          if (e->len > 0 && std::strstr(e->name, ".tinctor-") != nullptr) {
            ++seen;
            // Tried as soon as the creation is reported, to catch a temporary that starts out
            // readable and is closed off only later. A failed open may mean a refusal or a name
            // that is already gone; the test counts only the successes.
            const int d = open((folder + "/" + e->name).c_str(), O_RDONLY);
            if (d >= 0) {
              ++opened;
              close(d);
            }
          }
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
      } else if (waits[1].revents != 0) {
        // Closing the pipe raises POLLHUP rather than POLLIN, hence the test for any event at all.
        // The exit status carries two answers: 0x10 for having seen a temporary and 1 for having
        // opened one, so 0x10 is the good result and 0x11 the bad one.
        _exit((seen > 0 ? 0x10 : 0) | (opened > 0 ? 1 : 0));
      }
    }
  }
  ASSERT_GT(watcher, 0);
  // With the parent's copy closed, a child that dies before reporting makes the read below return
  // 0, and the test fails with its message instead of hanging.
  close(ready[1]);
  close(stop[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the watcher did not start";
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  // Tells the watcher to finish. It has to follow the run and precede waitpid(), which would
  // otherwise wait for a child that is itself still waiting.
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
  EXPECT_EQ(r.standard_output, banner + converted);
  ASSERT_TRUE(WIFEXITED(status));
  // Guards the check after it: had no temporary been seen, "nobody opened it" would be true
  // without meaning anything.
  EXPECT_EQ(WEXITSTATUS(status) & 0x10, 0x10) << "the watcher never saw the temporary";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "another user opened the private file's temporary";
  EXPECT_EQ(mode_of(folder + "/out.raw"), 0600u);
}
#endif

void remove_tree_at(int parent, const char* name) {
  // Each step opens one name relative to the folder already open, so the total depth never turns
  // into an over-long path. O_NOFOLLOW makes the open fail on a link, so nothing outside the tree
  // is emptied.
  const int d = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  // fdopendir() takes the descriptor over, so closedir() closes it too; it stays usable for the
  // calls relative to `d` until then. If the open failed, the listing is skipped and only the
  // removal below is tried.
  if (DIR* listing = d >= 0 ? fdopendir(d) : nullptr) {
    while (const dirent* e = readdir(listing)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (e->d_type == DT_DIR) {
        remove_tree_at(d, e->d_name);
      } else {
        unlinkat(d, e->d_name, 0);
      }
    }
    closedir(listing);
  }
  // Comes last, because a folder can be removed only when it is empty.
  unlinkat(parent, name, AT_REMOVEDIR);
}

// A destination whose path is close to the longest the system takes is still replaced whole
// (a new file, not the old one written over), with no temporary left.
TEST(LongPath, DestinationNearThePathLimitIsReplaced) {
  const std::string folder = fresh_folder("LongPath");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", red_then_blue);
  int at = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  std::string relative;
  const std::string step = repeat('d', 200);
  // With PATH_MAX at 4096, as on Linux, each step adds 201 bytes and the loop stops after 19
  // folders: 3819 bytes plus the 255 of the file name make 4074. The path still fits by itself,
  // but a prefix such as the folder's absolute path can push it over the limit.
  while (relative.size() + step.size() + 1 + longest_name.size() < PATH_MAX - 16) {
    ASSERT_EQ(mkdirat(at, step.c_str(), 0777), 0);
    const int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    ASSERT_GE(next, 0);
    // Holds only the deepest folder open. From here on the test reaches the file through this
    // descriptor and the short name, never through the long path.
    at = next;
    relative += step + "/";
  }
  const int old = openat(at, longest_name.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(old, 0);
  ASSERT_EQ(write(old, "old", 3), 3);
  close(old);
  struct stat before {};
  // Keeps the old file's inode number. A replacement made beside the old file while that still
  // exists must have a different one, whereas writing in place keeps it, and that is how the two
  // are told apart below.
  ASSERT_EQ(fstatat(at, longest_name.c_str(), &before, 0), 0);

  launch::options o;
  o.arguments = {"in.raw", relative + longest_name};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  EXPECT_EQ(r.standard_output, banner + converted);
  EXPECT_EQ(r.status, 0);
  struct stat after {};
  ASSERT_EQ(fstatat(at, longest_name.c_str(), &after, 0), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place";
  const int result = openat(at, longest_name.c_str(), O_RDONLY);
  // Larger than the four bytes expected, so a result that is too long is noticed instead of being
  // cut to fit.
  char content[16] = {};
  EXPECT_EQ(read(result, content, sizeof content), 4);
  close(result);
  EXPECT_EQ(std::string(content, 4), red_then_blue_texels);
  // Takes over `at`, so closedir() is what closes it and no separate close follows.
  DIR* listing = fdopendir(at);
  ASSERT_NE(listing, nullptr);
  int entries = 0;
  while (const dirent* e = readdir(listing)) entries += e->d_name[0] != '.' ? 1 : 0;
  closedir(listing);
  EXPECT_EQ(entries, 1) << "a temporary was left beside the destination";
  // Too deep to remove by path.
  remove_tree_at(AT_FDCWD, (folder + "/" + step).c_str());
}
#endif

// The largest source accepted, 2 GiB less one byte, converts in little memory: the run holds
// a few pieces, never the file. A sparse source costs no disk.
TEST(LargestSource, ConvertsInLittleMemory) {
  if (launch::emulated()) GTEST_SKIP() << "2 GiB under an emulator takes minutes";
  const std::string folder = fresh_folder("LargestSource");
  ASSERT_FALSE(folder.empty());
  // One byte below the size that SourceOfTwoGibibytes expects to be refused, so the two tests pin
  // the limit from both sides.
  make_sparse(folder + "/big.raw", (1ull << 31) - 1);
  // The address-space limit set below is left out of sanitized builds, since tools such as
  // AddressSanitizer reserve far more address space than that for themselves.
  launch::options o;
  o.arguments = {"big.raw", "out.raw"};
  o.directory = folder;
#if !defined(_WIN32) && !defined(TINCTOR_SANITIZED)
  // Far below the source, let alone source and texels together.
  o.address_space_limit = 64ll << 20;
#endif
  const launch::outcome r = launch::run(o);
  EXPECT_EQ(r.standard_output, text(banner + converted));
  EXPECT_EQ(r.status, 0);
  std::error_code e;
  // 2147483647 bytes hold 715827882 whole pixels and one spare byte, so the result has 1431655764
  // bytes. Computed in unsigned long long, since the source size alone already fills a signed
  // 32-bit integer.
  EXPECT_EQ(fs::file_size(folder + "/out.raw", e), 2ull * (((1ull << 31) - 1) / 3));
  std::ifstream out(folder + "/out.raw", std::ios::binary);
  out.seekg(-16, std::ios::end);
  // Starts with a non-zero byte, so that a read that fails and leaves the buffer alone is not
  // mistaken for the zero texels expected of an all-black source.
  char tail[16] = {1};
  out.read(tail, sizeof tail);
  EXPECT_EQ(std::string(tail, sizeof tail), std::string(16, '\0'));
  out.close();
  // Removed at once rather than with everything else at the end: the result is written out in full
  // and can occupy well over a gigabyte while the other tests run. The stream is closed first
  // because Windows refuses to delete an open file.
  fs::remove(folder + "/out.raw", e);
  fs::remove(folder + "/big.raw", e);
}

// Large enough for the kernels' streaming stores and many pieces of a run.
TEST(LargeSource, ConvertsEveryPixel) {

  const std::string folder = fresh_folder("LargeSource");
  ASSERT_FALSE(folder.empty());
  // The odd 5 keeps the count from being a multiple of a vector width or of a piece, so the last
  // pixels take the path for remainders.
  constexpr std::size_t pixels = (std::size_t{3} << 20) + 5;
  std::string source, expected;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Red i % 32 in its top five bits: texel (i % 32) << 11, opaque unless zero.
    const auto red = static_cast<char>((i % 32) << 3);
    // Green and blue stay below 8 and are lost in the shift by three, so any trace of them in the
    // result is an error. At i = 32 red is 0 and blue is 2: the pixel is not black, yet its texel
    // must be 0000.
    source += std::string{red, static_cast<char>(i % 8), static_cast<char>(i % 5)};
    // Red's byte is also the texel's high byte, since (r << 11) >> 8 equals r << 3. For i = 33 the
    // pixel starts with 08 and the texel is 08 01.
    expected += std::string{red, static_cast<char>(i % 32 != 0 ? 1 : 0)};
  }
  // One byte beyond the last pixel, which must leave no trace in the result.
  write_file(folder + "/in.raw", source + "\x7f");
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  EXPECT_EQ(r.standard_output, text(banner + converted));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(folder + "/out.raw") == expected) << "texels differ";
}

// Runs racing on one destination leave one whole result of one of them, whether it is replaced
// (a plain file, the target of a link) or written in place (a hard-linked file).
TEST(Concurrent, RunsLeaveOneWholeResult) {
  // Sixteen keeps the marks distinct and within a byte: the last run uses red 16 * 8 = 128.
  // Raising it past 31 would overflow the byte and make two runs alike.
  constexpr int runs = 16;
  constexpr std::size_t pixels = 1 << 18;
  struct destination {
    const char* name;
    const char* argument;
    // The names whose content is compared in the end, which need not be the argument: a link is
    // checked at its target, a hard-linked file under both names.
    std::vector<const char*> names_to_check;
    std::function<void(const std::string& folder)> prepare;
  };
  // Has no prepare action and no old file, so the runs also race to create the destination.
  std::vector<destination> destinations = {{"Plain", "out.raw", {"out.raw"}, nullptr}};
#if !defined(_WIN32)
  destinations.push_back({"SymbolicLink", "link.raw", {"target.raw"}, [](const std::string& f) {
                            write_file(f + "/target.raw", "old");
                            fs::create_symlink("target.raw", f + "/link.raw");
                          }});
  destinations.push_back({"HardLinked", "out.raw", {"out.raw", "other.raw"}, [](const std::string& f) {
                            write_file(f + "/out.raw", "old");
                            fs::create_hard_link(f + "/out.raw", f + "/other.raw");
                          }});
#endif
  for (const destination& d : destinations) {
    const std::string folder = fresh_folder(std::string("Concurrent") + d.name);
    ASSERT_FALSE(folder.empty());
    if (d.prepare) d.prepare(folder);
    std::vector<std::string> results;
    for (int i = 0; i < runs; ++i) {
      // Pixel value (i+1)*8 in red gives the texel ((i+1) << 11) | 1 for run i.
      write_file(folder + "/in" + std::to_string(i) + ".raw",
                 times(std::string{static_cast<char>((i + 1) * 8), 0, 0}, pixels));
      // Run 0 yields 08 01 over and over, run 1 yields 10 01, and so on. A file mixed from two
      // runs therefore equals none of the results.
      results.push_back(times(std::string{static_cast<char>((i + 1) << 3), 1}, pixels));
    }
    std::vector<launch::process> started;
    for (int i = 0; i < runs; ++i) {
      launch::options o;
      o.arguments = {"in" + std::to_string(i) + ".raw", d.argument};
      o.directory = folder;
      // All runs are started before any is waited for, so that they overlap; finishing each one
      // inside this loop would line them up one after another.
      started.push_back(launch::start(o));
    }
    for (const launch::process& p : started) {
      const launch::outcome r = launch::finish(p);
      // Losing the race is no error: each run has to report success, even though the content of
      // only one remains.
      EXPECT_TRUE(r.exited && r.status == 0) << d.name;
    }
    for (const char* name : d.names_to_check) {
      const std::string final_content = read_file(folder + "/" + name);
      bool whole = false;
      // Which run comes last is left to the system, so any single result is accepted, provided
      // that it is complete and unmixed.
      for (const std::string& r : results) whole = whole || final_content == r;
      EXPECT_TRUE(whole) << d.name << ": " << name << " holds " << final_content.size()
                         << " bytes of no single run";
    }
    EXPECT_FALSE(has_temporary(folder)) << d.name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Checked after InitGoogleTest(), which takes its own flags out of argv, so what remains is the
  // tool and, after it, an optional emulator command.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TOOL [EMULATOR ARGS...]\n", argv[0]);
    return 2;
  }
  std::error_code e;
  // Makes the folder name differ from run to run. Should it exist all the same, create_directory()
  // returns false and the program stops rather than mix with another run's files.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  root_folder = (fs::temp_directory_path(e) / ("tinctor-cli-" + std::to_string(stamp))).string();
  if (!fs::create_directory(root_folder, e)) {
    std::fprintf(stderr, "cannot create %s\n", root_folder.c_str());
    return 2;
  }
  // A copy of the tool that an unprivileged user can reach, wherever the build folder is.
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
  // Set explicitly because the user's umask may have closed the folder to others, and an
  // unprivileged user has to pass through it to reach both the tool and the case folders.
  fs::permissions(root_folder, readable, e);
  const std::string tool = root_folder + "/" + fs::path(argv[1]).filename().string();
  write_file(tool, read_file(argv[1]));
  // Needed after the copy: write_file() creates an ordinary file without execute permission, which
  // could not be started on a POSIX system.
  fs::permissions(tool, readable, e);
  // With only the tool given, argv + 2 equals argv + argc and the emulator command is empty.
  launch::configure(tool, std::vector<std::string>(argv + 2, argv + argc));

  const int result = RUN_ALL_TESTS();

  // Some cases leave read-only files and folders behind.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_folder, e)) {
    // Entries cannot be deleted from a folder its owner may not write, and Windows refuses to
    // delete a read-only file, so the owner's rights are added back before remove_all(). They are
    // added rather than set, which leaves the other bits alone.
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, e);
  }
  fs::remove_all(root_folder, e);
  // A failed clean-up is only reported; the exit status remains that of the tests.
  if (e) std::fprintf(stderr, "could not remove %s\n", root_folder.c_str());
  return result;
}
