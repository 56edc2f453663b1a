#include <fcntl.h>
#include <grp.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#endif
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launch.hpp"
#include "no_unnamed_files.hpp"

namespace launch {

namespace {

std::string tool_path;
std::vector<std::string> emulator_command;
constexpr uid_t nobody = 65534;

#if defined(__linux__)
// A user namespace of this process's own, in which it is root and which maps nobody else, as
// `unshare -r` makes it. Needs /proc.
bool enter_user_namespace() {
  const uid_t user = geteuid();
  const gid_t group = getegid();
  // A process that changed its user is not dumpable, and its map files then belong to root.
  if (prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 || unshare(CLONE_NEWUSER) != 0) return false;
  const auto put = [](const char* path, const std::string& text) {
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(file) == 0 && written;
  };
  return put("/proc/self/setgroups", "deny") &&
         put("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
         put("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

// An empty folder where /proc was, in a mount namespace of this process's own. Needs root.
bool hide_proc() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tinctor-no-proc", "/proc", "tmpfs", 0, "size=4k") == 0;
}
#endif

}  // namespace

void configure(const std::string& tool, const std::vector<std::string>& emulator) {
  // Runs change their working directory, so a relative path would stop naming the tool.
  char* absolute = realpath(tool.c_str(), nullptr);
  tool_path = absolute != nullptr ? absolute : tool;
  std::free(absolute);
  emulator_command = emulator;
}

bool emulated() { return !emulator_command.empty(); }

std::string why_runs_cannot_be_unprivileged(const std::string& folder) {
  if (geteuid() != 0) return "";
  // What a run as nobody needs: the program it starts (and its emulator, named by a path), and
  // the folder it works in. A build or temporary folder inside a private home is out of its reach.
  std::vector<std::string> reached{tool_path};
  if (!emulator_command.empty() && emulator_command[0].find('/') != std::string::npos) {
    reached.push_back(emulator_command[0]);
  }
  if (!folder.empty()) reached.push_back(folder);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(100);
    for (std::size_t i = 0; i < reached.size(); ++i) {
      if (access(reached[i].c_str(), X_OK) != 0) _exit(static_cast<int>(i));
    }
    _exit(101);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100) {
    return "running as root and cannot switch to an unprivileged user";
  }
  const auto unreached = static_cast<std::size_t>(WEXITSTATUS(status));
  if (unreached < reached.size()) {
    return "the unprivileged user (uid " + std::to_string(nobody) + ") cannot reach " + reached[unreached] +
           " (a folder on the way that it may not enter?)";
  }
  return "";
}

namespace {

// Whether `attempt`, made in a child of its own, succeeds.
bool works_in_a_child(bool (*attempt)(bool), bool argument) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) _exit(attempt(argument) ? 0 : 1);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

bool can_enter_user_namespace(bool as_unprivileged_user) {
#if defined(__linux__)
  return works_in_a_child(
      [](bool unprivileged) {
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
          return false;
        }
        return enter_user_namespace();
      },
      as_unprivileged_user);
#else
  (void)as_unprivileged_user;
  return false;
#endif
}

bool can_hide_proc() {
#if defined(__linux__)
  return works_in_a_child(
[](bool) { return hide_proc(); }, false);
#else
  return false;
#endif
}

process start(const options& o) {
  std::vector<std::string> words = emulator_command;
  const std::string argv0 = o.invocation_name.empty() ? tool_path : o.invocation_name;
  if (!emulator_command.empty()) {
    // qemu's user mode sets the program's own argv[0] with -0.
    if (!o.invocation_name.empty()) {
      words.push_back("-0");
      words.push_back(argv0);
    }
    words.push_back(tool_path);
  } else {
    words.push_back(argv0);
  }
  for (const std::string& a : o.arguments) words.push_back(a);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string program = emulator_command.empty() ? tool_path : emulator_command.front();
  const std::string out_path = capture_path(o, "stdout");
  const std::string err_path = capture_path(o, "stderr");

  int stream[2] = {-1, -1};
  if (o.output_through_pipe && pipe(stream) != 0) return process{};
  // Only this run may hold the pipe's ends, or its reader never sees the end.
  for (const int end : stream) {
    if (end >= 0) fcntl(end, F_SETFD, FD_CLOEXEC);
  }
  const pid_t child = fork();
  if (child == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o.output_to_closed_pipe) {
      int ends[2];
      if (pipe(ends) != 0) _exit(126);
      close(ends[0]);
      out = ends[1];
    }
    if (o.output_through_pipe) out = stream[1];
    for (const int kept : o.kept_descriptors) {
      if (fcntl(kept, F_SETFD, 0) != 0) _exit(126);
    }
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (chdir(o.directory.c_str()) != 0) _exit(126);
    umask(022);
    if (o.file_size_limit >= 0) {
      // SIGXFSZ keeps its default, deadly action: the tool must turn it into a write error.
      const rlimit limit{static_cast<rlim_t>(o.file_size_limit),
                         static_cast<rlim_t>(o.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (o.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(o.address_space_limit),
                         static_cast<rlim_t>(o.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    // What the test program was started with (a shell's background job ignores INT and QUIT)
    // is not passed on: every run starts with default actions and nothing blocked.
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : o.ignored_signals) signal(s, SIG_IGN);
#if defined(__linux__)
    // Mounts of this run alone; only root may make them, so before privileges are dropped.
    if (o.without_proc && !hide_proc()) _exit(126);
#endif
    if (o.as_unprivileged_user && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(126);
    }
#if defined(__linux__)
    if (o.in_user_namespace && !enter_user_namespace()) _exit(126);
#endif
    // As on a file system without them: the kernel refuses the run's opens of unnamed files.
    if (o.without_unnamed_files && !fixtures::refuse_unnamed_files()) _exit(126);
    if (o.without_empty_path_links && !fixtures::refuse_empty_path_links()) _exit(126);
    for (const int closed : o.closed_descriptors) close(closed);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  if (stream[1] >= 0) close(stream[1]);
  return process{child, stream[0], out_path};
}

outcome finish(process p) {
  outcome result;
  if (p.output >= 0) {
    // Drained before the wait, so a run that fills the pipe is not left blocked.
    std::FILE* captured = std::fopen(p.output_capture.c_str(), "wb");
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(p.output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0 && captured != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(got), captured);
    }
    if (captured != nullptr) std::fclose(captured);
    close(p.output);
  }
  if (p.id <= 0) return result;
  int status = 0;
  if (waitpid(static_cast<pid_t>(p.id), &status, 0) != static_cast<pid_t>(p.id)) return result;
  result.started = true;
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

void send_signal(process p, int signal_number) {
  if (p.id > 0) kill(static_cast<pid_t>(p.id), signal_number);
}

bool running(process p) {
  siginfo_t info{};
  return p.id > 0 &&
         waitid(P_PID, static_cast<id_t>(p.id), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

}  // namespace launch
