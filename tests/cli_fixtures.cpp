/*
 * Sets up the unusual surroundings end-to-end cases run in (mounts, full disks, access lists,
 * attributes, chosen descriptors, a named pipe's reader) and reads back what a run left there.
 * Nothing here is built on Windows, and all but the pipe's reader needs Linux. Mounts, system
 * settings, descriptors and processes are put back through undo_list, which runs backwards, so a
 * later mount goes before the one beneath it. A helper may skip the test where the system lacks
 * something, but GTEST_SKIP and ASSERT return only from the function they stand in, so a caller
 * must check before it relies on the result.
 */
#include "cli_fixtures.hpp"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace cli {

#if !defined(_WIN32)
#if defined(__linux__)
// A small tmpfs of the case's own at `where`, unmounted when the case ends.
void mount_tmpfs(const std::string& where, const std::string& options, unsigned long flags) {
  fs::create_directory(where);
  if (mount("tmpfs", where.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // MNT_DETACH takes the mount out of the tree at once, even while a file in it is still open.
  undo_list.push_back([where] { umount2(where.c_str(), MNT_DETACH); });
}

// `where` must already be a mount from mount_tmpfs, whose undo step also serves the read-only
// state.
void remount_read_only(const std::string& where) {
  ASSERT_EQ(mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
}

void bind_mount(const std::string& from, const std::string& onto) {
  if (mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  }
  undo_list.push_back([onto] { umount2(onto.c_str(), MNT_DETACH); });
}

namespace {

// Fills a file system with one file until no block is left.
void fill_blocks(const std::string& folder) {
  std::FILE* f = std::fopen((folder + "/filler").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Unbuffered, so a full disk shows in the fwrite that meets it and not later at fclose. In an
  // empty 256k file system at most 64 blocks of 4096 bytes fit.
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), block.size(), 1, f) == 1) {
  }
  std::fclose(f);
}

}  // namespace

// Works on a file system mounted with a small inode limit: O_EXCL makes each file a new one, and
// so a new inode, until open fails with ENOSPC. The cap ends the loop where there is no such
// limit.
void fill_inodes(const std::string& folder) {
  for (int i = 0; i < 100000; ++i) {
    const int d = open((folder + "/empty" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (d < 0) {
      ASSERT_EQ(errno, ENOSPC) << std::strerror(errno);
      return;
    }
    close(d);
  }
  FAIL() << "the file system never ran out of inodes";
}

void small_full_disk(const std::string& folder, const std::function<void(const std::string& small)>& set_up) {
  mount_tmpfs(folder + "/small", "size=256k");
  // Without the mount, the filler would go on to fill the disk that holds the test folder.
  if (testing::Test::IsSkipped()) return;
  // The case's files go in first, since afterwards no block is left for them.
  set_up(folder + "/small");
  fill_blocks(folder + "/small");
}

// Everything in the folder but the file that filled the disk, whose size no case predicts.
file_map contents_without_filler(const std::string& folder) {
  fs::remove(folder + "/small/filler");
  return folder_contents(folder);
}

// What fill_inodes made, in the form folder_contents gives it: with prefix "small/", the file
// empty0 becomes the key "small/empty0" with empty content.
file_map fillers(const std::string& folder, const std::string& prefix) {
  file_map m;
  std::error_code e;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, e)) {
    const std::string n = entry.path().filename().string();
    if (n.rfind("empty", 0) == 0) m[prefix + n] = std::string();
  }
  return m;
}

// Sets or clears the append-only attribute of a folder.
void set_append_only(const std::string& folder, bool on) {
  const int d = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(d, 0);
  int flags = 0;
  // Reads the flags first and changes one bit, so the folder's other attributes stay as they are.
  const bool ok = ioctl(d, FS_IOC_GETFLAGS, &flags) == 0 &&
                  (flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL,
                   ioctl(d, FS_IOC_SETFLAGS, &flags) == 0);
  // Kept now because close may change errno before the message is made.
  const int error = errno;
  close(d);
  if (!ok) GTEST_SKIP() << "this file system keeps no append-only attribute: " << std::strerror(error);
}

void append_only_folder(const std::string& folder) {
  set_append_only(folder, true);
  undo_list.push_back([folder] { set_append_only(folder, false); });
}

// Builds the attribute value byte by byte, low byte first, whatever the machine's own order: 4
// bytes of version, then 8 for each entry. The five entries of denying_access_list make 4 + 5 * 8
// = 44 bytes.
std::string access_list(const std::vector<access_entry>& entries) {
  std::string blob;
  auto put = [&blob](unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // version
  for (const access_entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.rights, 2);
    put(entry.id, 4);
  }
  return blob;
}

// Others may read, yet nobody may not: an entry naming a user is decided before the entry for
// others. A list with a named user must also have a mask.
std::string denying_access_list() {
  return access_list({{acl_owner, 6}, {acl_user, 0, nobody}, {acl_group, 4}, {acl_mask, 4}, {acl_others, 4}});
}

std::string access_list_of(const std::string& path) {
  char value[256];
  // An absent list, an error and a value over 256 bytes all come back as an empty string.
  const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", value, sizeof value);
  return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

void give_default_access_list(const std::string& folder, const std::string& blob) {
  if (setxattr(folder.c_str(), "system.posix_acl_default", blob.data(), blob.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no default access-control lists: " << std::strerror(errno);
  }
}

void give_access_list_of(const std::string& path, const std::string& blob) {
  if (setxattr(path.c_str(), "system.posix_acl_access", blob.data(), blob.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no access lists: " << std::strerror(errno);
  }
}

// `name` goes to the system as given, so it must carry its namespace, as in "user.something".
void give_user_attribute(const std::string& path, const std::string& name, const std::string& value) {
  if (setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this file system keeps no user attributes: " << std::strerror(errno);
  }
}

std::string user_attribute_of(const std::string& path, const std::string& name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name.c_str(), value, sizeof value);
  return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

void fuse_mirror(const std::string& from, const std::string& onto) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here for a FUSE file system";
  std::error_code e;
  fs::create_directories(onto, e);
  const std::string command = "bindfs '" + from + "' '" + onto + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot mount bindfs here (is it installed?)";
  undo_list.push_back([onto] { umount2(onto.c_str(), MNT_DETACH); });
}

void give_access_list(const std::string& path) { give_access_list_of(path, denying_access_list()); }

void protect_symbolic_links() {
  const char* const setting = "/proc/sys/fs/protected_symlinks";
  const std::string was = read_file(setting);
  if (was.empty()) GTEST_SKIP() << "this kernel has no " << setting;
  if (was[0] == '1') return;
  // The system's own setting, put back when the case ends.
  std::ofstream(setting) << "1\n";
  // The stream above is a temporary, closed at the end of its statement, so the value has been
  // handed over by now. Reading it back is what shows a refused write.
  if (read_file(setting).rfind('1', 0) != 0) GTEST_SKIP() << "cannot turn " << setting << " on";
  undo_list.push_back([setting, was] { std::ofstream(setting) << was; });
}

std::string shorter_than_its_size() {
  // Attributes in sysfs report a page, whatever they hold.
  for (const char* path : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                           "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
    struct stat s {};
    // A file qualifies when reading gives fewer bytes than stat promises, such as "0-3" and a line
    // feed, 4 bytes, against a reported 4096.
    if (stat(path, &s) == 0 && S_ISREG(s.st_mode) && s.st_size >= 3 &&
        read_file(path).size() < static_cast<std::size_t>(s.st_size)) {
      return path;
    }
  }
  return {};
}

void open_at_descriptor(const std::string& path, int flags, int number) {
  const int d = open(path.c_str(), flags | O_CLOEXEC, 0644);
  ASSERT_GE(d, 0) << path << ": " << std::strerror(errno);
  // dup3 closes whatever `number` held before, and fails if open happened to return `number`
  // itself.
  ASSERT_EQ(dup3(d, number, O_CLOEXEC), number) << std::strerror(errno);
  close(d);
  undo_list.push_back([number] { close(number); });
}

std::string content_of_descriptor(int number) {
  std::string content;
  char buffer[65536];
  off_t at = 0;
  ssize_t got = 0;
  // pread leaves the descriptor's own offset where it was, so looking at the content does not
  // disturb it.
  while ((got = pread(number, buffer, sizeof buffer, at)) > 0) {
    content.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  return content;
}

namespace {
int close_write_watch = -1;
}  // namespace

// Must come before the run to be observed, as inotify tells only what happens after the watch is
// added.
void watch_for_close_after_write(const std::string& path) {
  close_write_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(close_write_watch, 0);
  ASSERT_GE(inotify_add_watch(close_write_watch, path.c_str(), IN_CLOSE_WRITE), 0);
  undo_list.push_back([] { close(close_write_watch); });
}

bool saw_close_after_write() {
  alignas(struct inotify_event) char events[4096];
  // The watch does not block: with no event waiting, read returns -1 and the loop is never
  // entered.
  const ssize_t length = read(close_write_watch, events, sizeof events);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const struct inotify_event*>(events + at);
    // The replaced file's removal is told too, whatever the watch asked for.
    if ((event->mask & IN_CLOSE_WRITE) != 0) return true;
    // Records vary in length: a fixed header, then `len` bytes of name.
    at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
  }
  return false;
}
#endif

namespace {
pid_t quitting_reader = -1;
}  // namespace

void start_quitting_reader(const std::string& fifo) {
  quitting_reader = fork();
  if (quitting_reader == 0) {
    // Blocks until a writer opens the pipe. The exit then closes the only reading end held here,
    // so the writer finds its reader gone.
    const int d = open(fifo.c_str(), O_RDONLY);
    // _exit skips the exit handlers and stream buffers copied from the test process.
    _exit(d >= 0 ? 0 : 1);
  }
  ASSERT_GT(quitting_reader, 0);
  undo_list.push_back([] {
    // Ends a child still blocked in open because no writer came. One that has already quit keeps
    // its process number until waitpid, so the signal cannot reach a stranger.
    kill(quitting_reader, SIGKILL);
    waitpid(quitting_reader, nullptr, 0);
  });
}
#endif

}  // namespace cli
