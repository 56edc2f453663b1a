// Runs that something interferes with while they write: signals, a source that changes, a
// folder that moves, a watching user, racing runs; and the largest sources and paths.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli_common.hpp"
#include "no_unnamed_files.hpp"

namespace cli {
namespace {

#if !defined(_WIN32)
// Whether the run holds open a file in `folder` other than the source and the destination:
// its temporary, named or not.
bool holds_file_in(launch::process p, const std::string& folder) {
#if defined(__linux__)
  std::error_code e;
  const std::string descriptors = "/proc/" + std::to_string(p.id) + "/fd";
  for (const fs::directory_entry& d : fs::directory_iterator(descriptors, e)) {
    const std::string target = fs::read_symlink(d.path(), e).string();
    if (e || target.rfind(folder + "/", 0) != 0) continue;
    const std::string name = target.substr(folder.size() + 1);
    if (name != "in.raw" && name != "out.raw") return true;
  }
  return false;
#else
  (void)p;
  return has_temporary(folder);
#endif
}

// Whether a stopped run is surely writing its temporary: the destination is still the old one,
// and the temporary is either named (renamed over the destination in one step) or has no name
// yet at all.
bool stopped_mid_write(launch::process p, const std::string& folder) {
  if (read_file(folder + "/out.raw") != "old") return false;
  if (has_temporary(folder)) return true;
  for (const auto& [name, content] : folder_contents(folder)) {
    if (name != "in.raw" && name != "out.raw") return false;
  }
  return holds_file_in(p, folder);
}

// Whether a stopped run still has some of `source` to read: its position there is short of the
// file's length. Where that cannot be seen, it is taken as so.
bool still_reading(launch::process p, const std::string& source) {
#if defined(__linux__)
  std::error_code e;
  const std::string process = "/proc/" + std::to_string(p.id);
  const std::uintmax_t length = fs::file_size(source, e);
  if (e) return true;
  for (const fs::directory_entry& d : fs::directory_iterator(process + "/fd", e)) {
    if (fs::read_symlink(d.path(), e).string() != source) continue;
    std::ifstream info(process + "/fdinfo/" + d.path().filename().string());
    std::string field;
    unsigned long long position = 0;
    while (info >> field) {
      if (field == "pos:" && info >> position) return position < length;
    }
    return true;
  }
  return false;  // closed: all of it read
#else
  (void)p;
  (void)source;
  return true;
#endif
}

// Starts runs until one is caught writing its temporary in `watched` (whose destination is
// out.raw, "old" before the run), does `act` to it then, and returns how that run ended. False
// in `caught` when every run finished first. The run is stopped while it is looked at and
// acted on: seen writing is not enough, since a test that is itself held up could otherwise
// act only after the run has replaced the destination. With `unread_source`, a run counts as
// caught only while some of that file is still to be read.
launch::outcome act_while_writing(const launch::options& o, const std::string& watched,
                                  const std::function<void(launch::process)>& act, bool& caught,
                                  const std::string& unread_source = std::string()) {
  caught = false;
  launch::outcome r;
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    // A run that was not caught has replaced it.
    if (attempt > 0) write_file(watched + "/out.raw", "old");
    const launch::process p = launch::start(o);
    while (launch::running(p)) {
      if (has_temporary(watched) || holds_file_in(p, watched)) {
        launch::send_signal(p, SIGSTOP);
        siginfo_t info{};
        const bool stopped = waitid(P_PID, static_cast<id_t>(p.id), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
                             info.si_code == CLD_STOPPED;
        if (stopped && stopped_mid_write(p, watched) &&
            (unread_source.empty() || still_reading(p, unread_source))) {
          act(p);
          caught = true;
        }
        launch::send_signal(p, SIGCONT);
        break;
      }
      usleep(100);
    }
    r = launch::finish(p);
    r.standard_output = read_file(launch::capture_path(o, "stdout"));
  }
  return r;
}

// One texel, 0x5295, for every pixel of 0x55 bytes.
constexpr std::size_t large_pixels = std::size_t{16} << 20;
const std::string large_source(3 * large_pixels, '\x55');

std::string large_texels(std::size_t pixels) { return times("\x52\x95", pixels); }

// The large source and an old destination in `folder`, and the run from one to the other.
launch::options large_run_in(const std::string& folder) {
  write_file(folder + "/in.raw", large_source);
  write_file(folder + "/out.raw", "old");
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  return o;
}

// Every signal that ends a process by default, the first and last realtime ones and SIGKILL,
// sent while the run writes its temporary: the run ends of it, having shown its banner, and
// leaves the old destination and nothing else. Both ways: with an unnamed temporary, and with
// the named one of a system that has no unnamed files, whose removal is the signal handlers'.
TEST(Interrupted, AnyEndingSignalLeavesNoTemporaryBehind) {
  const std::string sources = fresh_folder("InterruptedSource");
  ASSERT_FALSE(sources.empty());
  write_file(sources + "/in.raw", large_source);
  for (const bool without_unnamed_files : {false, true}) {
    const char* const way = without_unnamed_files ? "named temporary" : "unnamed temporary";
    if (without_unnamed_files && !fixtures::can_refuse_unnamed_files()) {
      std::printf("%s: skipped, this system cannot be made to refuse unnamed files\n", way);
      continue;
    }
    for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1,
                                    SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX, SIGKILL}) {
      if (signal_number == SIGRTMAX && launch::emulated()) {
        // qemu's user mode keeps the host's last realtime signal for itself: sent to it, the
        // signal never reaches the program it runs.
        std::printf("signal %d: skipped under the emulator, which cannot pass it on\n", signal_number);
        continue;
      }
      // Nothing can remove a name when SIGKILL comes; the README says so.
      if (signal_number == SIGKILL && without_unnamed_files) continue;
      const std::string folder = fresh_folder(std::string("Interrupted") + (without_unnamed_files ? "Named" : "") +
                                              std::to_string(signal_number));
      ASSERT_FALSE(folder.empty());
      fs::create_hard_link(sources + "/in.raw", folder + "/in.raw");
      write_file(folder + "/out.raw", "old");
      launch::options o;
      o.arguments = {"in.raw", "out.raw"};
      o.directory = folder;
      o.without_unnamed_files = without_unnamed_files;
      bool caught = false;
      const launch::outcome r = act_while_writing(
          o, folder, [signal_number](launch::process p) { launch::send_signal(p, signal_number); }, caught);
      if (!caught) {
        ADD_FAILURE() << way << ", signal " << signal_number << ": every run finished before it was seen writing";
        continue;
      }
      EXPECT_FALSE(r.exited) << way << ", signal " << signal_number;
      EXPECT_EQ(r.status, signal_number) << way;
      EXPECT_EQ(r.standard_output, banner) << way << ", signal " << signal_number;
      EXPECT_EQ(folder_contents(folder), (file_map{{"in.raw", std::nullopt}, {"out.raw", "old"}}))
          << way << ", signal " << signal_number;
    }
  }
}

// A hang-up the caller chose to ignore (nohup) stays ignored: the run carries on.
TEST(Interrupted, IgnoredHangUpIsSurvived) {
  const std::string folder = fresh_folder("IgnoredHangUp");
  ASSERT_FALSE(folder.empty());
  launch::options o = large_run_in(folder);
  o.ignored_signals = {SIGHUP};
  bool caught = false;
  const launch::outcome r =
      act_while_writing(o, folder, [](launch::process p) { launch::send_signal(p, SIGHUP); }, caught);
  ASSERT_TRUE(caught) << "every run finished before it was seen writing";
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standard_output, banner + converted);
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
  const std::vector<change> changes = {
      {"Shrinks", [](const std::string& s) { truncate(s.c_str(), 3 * 1024); }, read_error("in.raw"), 1, false},
      {"Grows", [](const std::string& s) { std::ofstream(s, std::ios::app | std::ios::binary) << repeat('\xff', 3 << 20); },
       converted, 0, true},
  };
  for (const change& c : changes) {
    const std::string folder = fresh_folder(std::string("ChangingSource") + c.name);
    ASSERT_FALSE(folder.empty());
    const launch::options o = large_run_in(folder);
    bool caught = false;
    const launch::outcome r =
        act_while_writing(o, folder, [&](launch::process) { c.make(folder + "/in.raw"); }, caught,
                          fs::canonical(folder + "/in.raw").string());
    ASSERT_TRUE(caught) << c.name << ": every run finished before it was seen writing";
    EXPECT_EQ(r.standard_output, banner + c.expected_output) << c.name;
    EXPECT_EQ(r.status, c.expected_status) << c.name;
    EXPECT_FALSE(has_temporary(folder)) << c.name;
    const std::string now = read_file(folder + "/out.raw");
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
    fs::rename(folder + "/sub", folder + "/moved");
    fs::create_directory_symlink("elsewhere", folder + "/sub");
  }, caught);
  ASSERT_TRUE(caught) << "every run finished before it was seen writing";
  EXPECT_EQ(r.standard_output, banner + converted);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(folder + "/moved/out.raw") == large_texels(large_pixels)) << "texels differ";
  EXPECT_TRUE(fs::is_empty(folder + "/elsewhere"));
  EXPECT_FALSE(has_temporary(folder + "/moved"));
}

#if defined(__linux__)
// Another user watching the folder never gets to open the new content of a private file by any
// name it has before it is the destination.
TEST(PrivateFile, NewContentIsNotReadableEarly) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root and a second user";
  const std::string folder = fresh_folder("PrivateFile");
  ASSERT_FALSE(folder.empty());
  const std::string why_not = launch::why_runs_cannot_be_unprivileged(folder);
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  write_file(folder + "/in.raw", large_source);
  write_file(folder + "/out.raw", "old");
  ASSERT_EQ(chmod((folder + "/out.raw").c_str(), 0600), 0);
  int ready[2], stop[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(stop), 0);
  const pid_t watcher = fork();
  if (watcher == 0) {
    close(ready[0]);
    close(stop[1]);
    if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0 || inotify_add_watch(events, folder.c_str(), IN_CREATE) < 0) _exit(101);
    if (write(ready[1], "r", 1) != 1) _exit(102);
    int seen = 0, opened = 0;
    alignas(struct inotify_event) char buffer[4096];
    while (true) {
      struct pollfd waits[2] = {{events, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0) continue;
      if (waits[0].revents & POLLIN) {
        const ssize_t n = read(events, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
          // Whatever name the new content gets before it is the destination's.
          if (e->len > 0 && std::strcmp(e->name, "out.raw") != 0) {
            ++seen;
            const int d = open((folder + "/" + e->name).c_str(), O_RDONLY);
            if (d >= 0) {
              ++opened;
              close(d);
            }
          }
          at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
        }
      } else if (waits[1].revents != 0) {
        _exit((seen > 0 ? 0x10 : 0) | (opened > 0 ? 1 : 0));
      }
    }
  }
  ASSERT_GT(watcher, 0);
  close(ready[1]);
  close(stop[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the watcher did not start";
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  close(stop[1]);
  int status = 0;
  ASSERT_EQ(waitpid(watcher, &status, 0), watcher);
  EXPECT_EQ(r.standard_output, banner + converted);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 0x10, 0x10) << "the watcher never saw a name made for the new content";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "another user opened the private file's new content";
  EXPECT_EQ(mode_of(folder + "/out.raw"), 0600u);
}
#endif

#if defined(__linux__)
// Whether someone waits in the kernel for a lock on the file of inode `inode`.
bool lock_awaited(unsigned long long inode) {
  std::ifstream locks("/proc/locks");
  const std::string wanted = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// An in-place write waits for a shared lock another process holds, which a shared lock of its
// own would not, and writes once it is released.
TEST(InPlace, WaitsForALockHeldByAnotherProcess) {
  const std::string folder = fresh_folder("InPlaceLock");
  ASSERT_FALSE(folder.empty());
  write_file(folder + "/in.raw", red_then_blue);
  write_file(folder + "/out.raw", "old");
  fs::create_hard_link(folder + "/out.raw", folder + "/other.raw");
  const int held = open((folder + "/out.raw").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  struct stat status {};
  ASSERT_EQ(fstat(held, &status), 0);
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::process p = launch::start(o);
  bool waited = false;
  for (int i = 0; i < 20000 && launch::running(p) && !waited; ++i) {
    waited = lock_awaited(static_cast<unsigned long long>(status.st_ino));
    if (!waited) usleep(500);
  }
  EXPECT_TRUE(waited) << "the run did not wait for the lock";
  EXPECT_EQ(read_file(folder + "/out.raw"), "old") << "written under another's lock";
  flock(held, LOCK_UN);
  close(held);
  launch::outcome r = launch::finish(p);
  r.standard_output = read_file(launch::capture_path(o, "stdout"));
  EXPECT_EQ(r.standard_output, banner + converted);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(folder + "/out.raw"), red_then_blue_texels);
}
#endif

void remove_tree_at(int parent, const char* name) {
  const int d = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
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
  while (relative.size() + step.size() + 1 + longest_name.size() < PATH_MAX - 16) {
    ASSERT_EQ(mkdirat(at, step.c_str(), 0777), 0);
    const int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY);
    close(at);
    ASSERT_GE(next, 0);
    at = next;
    relative += step + "/";
  }
  const int old = openat(at, longest_name.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(old, 0);
  ASSERT_EQ(write(old, "old", 3), 3);
  close(old);
  struct stat before {};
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
  char content[16] = {};
  EXPECT_EQ(read(result, content, sizeof content), 4);
  close(result);
  EXPECT_EQ(std::string(content, 4), red_then_blue_texels);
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
  // The texels, 1.4 GB of zeros, are written out: where the temporary folder is in memory, they
  // take that much of it.
  std::error_code room_error;
  if (fs::space(folder, room_error).available < (std::uintmax_t{2} << 30)) {
    GTEST_SKIP() << "less than 2 GiB free in " << folder << " for the texels";
  }
  make_sparse(folder + "/big.raw", (1ull << 31) - 1);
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
  EXPECT_EQ(fs::file_size(folder + "/out.raw", e), 2ull * (((1ull << 31) - 1) / 3));
  std::ifstream out(folder + "/out.raw", std::ios::binary);
  out.seekg(-16, std::ios::end);
  char tail[16] = {1};
  out.read(tail, sizeof tail);
  EXPECT_EQ(std::string(tail, sizeof tail), std::string(16, '\0'));
  out.close();
  fs::remove(folder + "/out.raw", e);
  fs::remove(folder + "/big.raw", e);
}

// Many pieces of a run, every colour varying, and a trailing byte.
TEST(LargeSource, ConvertsEveryPixel) {
  const std::string folder = fresh_folder("LargeSource");
  ASSERT_FALSE(folder.empty());
  const std::string source = varied_pixels(3 * ((std::size_t{3} << 20) + 5));
  write_file(folder + "/in.raw", source + "\x7f");
  launch::options o;
  o.arguments = {"in.raw", "out.raw"};
  o.directory = folder;
  const launch::outcome r = launch::run(o);
  EXPECT_EQ(r.standard_output, text(banner + converted));
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(read_file(folder + "/out.raw") == reference_texels(source)) << "texels differ";
}

// Runs racing on one destination leave one whole result of one of them, whether it is replaced
// (a plain file, the target of a link) or written in place (a hard-linked file).
TEST(Concurrent, RunsLeaveOneWholeResult) {
  constexpr int runs = 16;
  constexpr std::size_t pixels = 1 << 18;
  struct destination {
    const char* name;
    const char* argument;
    std::vector<const char*> names_to_check;
    std::function<void(const std::string& folder)> prepare;
  };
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
      results.push_back(times(std::string{static_cast<char>((i + 1) << 3), 1}, pixels));
    }
    std::vector<launch::process> started;
    for (int i = 0; i < runs; ++i) {
      launch::options o;
      o.arguments = {"in" + std::to_string(i) + ".raw", d.argument};
      o.directory = folder;
      started.push_back(launch::start(o));
    }
    for (const launch::process& p : started) {
      const launch::outcome r = launch::finish(p);
      EXPECT_TRUE(r.exited && r.status == 0) << d.name;
    }
    for (const char* name : d.names_to_check) {
      const std::string final_content = read_file(folder + "/" + name);
      bool whole = false;
      for (const std::string& r : results) whole = whole || final_content == r;
      EXPECT_TRUE(whole) << d.name << ": " << name << " holds " << final_content.size()
                         << " bytes of no single run";
    }
    EXPECT_FALSE(has_temporary(folder)) << d.name;
  }
}

}  // namespace
}  // namespace cli
