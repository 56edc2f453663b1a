// Starts the built tool as a separate process and collects what it leaves behind.
#ifndef TINCTOR_TESTS_LAUNCH_HPP
#define TINCTOR_TESTS_LAUNCH_HPP

#include <string>
#include <vector>

#include "support/files.hpp"

namespace launch {

struct options {
  std::string invocation_name;           // argv[0] as the tool sees it; empty: the tool's path
  std::vector<std::string> arguments;    // after argv[0]
  std::string directory;                 // working directory of the run
  bool as_unprivileged_user = false;     // run as "nobody" when the tests run as root
  long long file_size_limit = -1;        // bytes; -1 for none
  long long address_space_limit = -1;    // bytes; -1 for none
  std::vector<int> ignored_signals;      // set to be ignored before the tool starts, as nohup does
  bool output_to_closed_pipe = false;    // standard output is a pipe nobody reads any more
  bool output_through_pipe = false;      // standard output is a pipe that finish() drains
  std::vector<int> kept_descriptors;     // open in the test, and at the same numbers in the run
  bool without_unnamed_files = false;    // the run's opens of unnamed files refused, as on a
                                         // file system without them (Linux; see can_refuse)
  std::vector<int> closed_descriptors;   // closed when the tool starts (as `>&-` does)
  bool in_user_namespace = false;        // in a user namespace of its own, the runner mapped
                                         // to root there and nobody else (as `unshare -r`)
  bool without_proc = false;             // an empty folder where /proc was (a mount namespace)
  bool without_empty_path_links = false; // linkat's AT_EMPTY_PATH form refused, as kernels
                                         // before 6.10 refuse it without CAP_DAC_READ_SEARCH
};

struct outcome {
  bool started = false;
  bool exited = false;        // false: ended by a signal
  int status = -1;            // exit status, or the signal number
  std::string standard_output;
  std::string standard_error;
};

// Set once from the command line of the test program: the tool, and the emulator (with its
// arguments) that runs it when the build is a cross build.
void configure(const std::string& tool, const std::vector<std::string>& emulator);

outcome run(const options& o);

// Whether the tool runs under an emulator for another system.
bool emulated();

// Starts a run without waiting for it, for tests that interfere with a run in progress.
// Its output is captured in files beside `o.directory`.
struct process {
  long long id = -1;
  int output = -1;                // the reading end of a standard output that is a pipe,
  std::string output_capture;     // and where finish() puts what came through it
};
process start(const options& o);
outcome finish(process p);
void send_signal(process p, int signal_number);
// Whether a started run has not ended yet. Does not collect it: finish() still does.
bool running(process p);

// The whole content of a file, empty when it cannot be read.
using support::read_file;
// Where a run's standard output or error ("stdout", "stderr") is captured.
std::string capture_path(const options& o, const char* which);

// Why runs cannot be made unprivileged here, or "" where they can: running as root cannot be
// left, or the unprivileged user cannot reach the program, its emulator or `folder` (when given).
std::string why_runs_cannot_be_unprivileged(const std::string& folder = "");
// Whether a run can have a user namespace of its own here (as the unprivileged user where
// asked): the kernel may refuse them, to everyone or to unprivileged users.
bool can_enter_user_namespace(bool as_unprivileged_user);
// Whether a run can have /proc hidden (root, and mount namespaces).
bool can_hide_proc();

#if defined(_WIN32)
// The tests hold names in UTF-8; the system takes them in UTF-16.
std::wstring wide_of(const std::string& text);
// An argument quoted as the C runtime unquotes it when it splits a command line into argv.
std::string quoted_argument(const std::string& argument);
// A file a started program inherits as its standard input or output: a HANDLE. `path` and
// the arguments below are UTF-8.
void* inheritable_file(const std::string& path, bool for_writing);
// `program` started with `command` as its command line and the three handles as its standard
// streams, in `directory` (nullptr: this one): its process HANDLE, or nullptr.
void* start_with_handles(const char* program, std::string& command, const char* directory, void* in, void* out,
                         void* err);
#endif

}  // namespace launch

#endif
