// A run of the sweep in a forked child, which calls the run as a library and reports its
// counts through a pipe, so that a crash is seen as one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_sweep/sweep.hpp"
#include "no_unnamed_files.hpp"
#include "support/files.hpp"
#include "tool/run_conversion.hpp"

namespace sweep {

namespace {

using fixtures::refuse_unnamed_files;

// Descriptors open in this process, asked with the plain system call.
std::uint32_t open_descriptors() {
  std::uint32_t open = 0;
  for (int d = 0; d < 1024; ++d) {
    if (::fcntl(d, F_GETFD) >= 0) ++open;
  }
  return open;
}

}  // namespace


running start_run(const std::vector<std::string>& arguments, const sys::fault& planned,
                     const fs::path& said_path, const fs::path& scratch_folder,
                     bool without_unnamed_files) {
  running started;
  started.said_path = said_path;
  int report[2];
  if (::pipe(report) != 0) {
    ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    return started;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "cannot fork: " << std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return started;
  }
  if (child == 0) {
    ::close(report[0]);
    const int said = ::open(said_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (said < 0 || ::dup2(said, STDOUT_FILENO) < 0) _exit(125);
    ::close(said);
    ::setenv("TMPDIR", scratch_folder.c_str(), 1);
    if (without_unnamed_files && !refuse_unnamed_files()) _exit(124);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    child_report r{};
    r.descriptors_before = open_descriptors();
    sys::plan_fault(planned);
    const int status = tinctor::run_conversion(static_cast<int>(arguments.size()), argv.data());
    r.descriptors_after = open_descriptors();
    for (std::size_t i = 0; i < call_count; ++i) r.uses[i] = sys::uses(call_at(i));
    r.met = sys::fault_met() ? 1 : 0;
    if (::write(report[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(126);
    _exit(status);
  }
  ::close(report[1]);
  started.started = true;
  started.child = static_cast<std::intptr_t>(child);
  started.report = report[0];
  return started;
}

outcome finish_run(const running& started) {
  outcome result;
  if (!started.started) return result;
  const auto child = static_cast<pid_t>(started.child);
  int report[1] = {started.report};
  pollfd waiting{report[0], POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&waiting, 1, patience_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    result.hung = true;
    ::kill(child, SIGKILL);
  } else {
    result.reported = ::read(report[0], &result.report, sizeof result.report) ==
                      static_cast<ssize_t>(sizeof result.report);
  }
  ::close(report[0]);
  int wait_status = 0;
  while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  result.said = support::read_file(started.said_path.string());
  return result;
}

std::string ended_by(int signal) {
  return "signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

std::string from_text_mode(const std::string& said) { return said; }

}  // namespace sweep
