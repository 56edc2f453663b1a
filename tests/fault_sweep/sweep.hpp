// What the fault sweep's scenarios and checks (fault_sweep_test.cpp) share with each system's
// part: the errors each call can give and the one answer each must get (errors.cpp), a run in a
// child and what it reports (child.cpp), and the files a run leaves, with what a replacement must
// carry over (files.cpp). CMake builds posix/ or windows/ beside the shared file.
#ifndef TINCTOR_TESTS_FAULT_SWEEP_SWEEP_HPP
#define TINCTOR_TESTS_FAULT_SWEEP_SWEEP_HPP

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/system_calls.hpp"

namespace sweep {

namespace fs = std::filesystem;
namespace sys = tinctor::sys;
using sys::call;

constexpr std::size_t call_count = static_cast<std::size_t>(call::count);

inline call call_at(std::size_t index) { return static_cast<call>(index); }

// What a run must say when a fault fails it, one answer for the uses the source alone makes
// (before the store) and one for the store's: the one message that fits, or `converts` where
// the store answers the fault without failing (a refusal that sends the content in place, a
// scratch file continued elsewhere). A fault given a message may still be answered: a single
// refusal of the temporary, for instance, sends the content in place.
enum class answer { converts, not_found, read_error, not_positioned, refused, write_error, out_of_memory };
// Short names for the tables of errors.
constexpr answer converts = answer::converts;
constexpr answer not_found = answer::not_found;
constexpr answer read_error = answer::read_error;
constexpr answer refused = answer::refused;
constexpr answer write_error = answer::write_error;
constexpr answer not_positioned = answer::not_positioned;

struct error_row {
  int error;
  answer before_store;
  answer in_store;
};

// The errors each call can give in a real run, beside EINTR which every call is tried with
// and must survive (on Windows, a partial transfer, which the calls that move bytes are tried
// with).
struct call_errors {
  call which;
  std::vector<error_row> errors;
};

// Each system's table (errors.cpp), with what stands in there for an interruption.
const std::vector<call_errors>& error_table();
std::vector<int> interruptions_of(call which);
// EINTR, or on Windows a transfer of only part of the bytes.
extern const int interruption_error;
extern const call close_call;
// The calls by which only the messages go: a fault of theirs loses a message, never the run.
bool message_call(call which);
const char* error_name(int error);

// What a forked run reports back beside its exit.
struct child_report {
  std::uint32_t uses[call_count];
  std::uint8_t met;
  std::uint32_t descriptors_before;  // open in the child before the run and after it
  std::uint32_t descriptors_after;
};

struct outcome {
  bool hung = false;
  int signal = 0;     // the signal that ended the child, if one did
  int status = -1;    // its exit status otherwise
  bool reported = false;
  child_report report{};
  std::string said;   // its whole standard output
};

// How long a single run may take before it counts as hung (a retry that never ends).
constexpr int patience_ms = 20000;

// A run started in a child and not yet waited for.
struct running {
  bool started = false;
  std::intptr_t child = 0;  // a process id, or on Windows the process HANDLE as a number
  int report = -1;          // POSIX: the pipe the child reports through
  fs::path report_path;     // Windows: the file the child reports in
  fs::path said_path;
};

// One run of TINCTOR with `arguments` and the fault `planned`, in a child: a fork, or on
// Windows this program started again. Its standard output goes to `said_path`, its TMPDIR is
// `scratch_folder`; `without_unnamed_files` makes its system refuse every unnamed file.
running start_run(const std::vector<std::string>& arguments, const sys::fault& planned,
                  const fs::path& said_path, const fs::path& scratch_folder, bool without_unnamed_files);
outcome finish_run(const running& started);
// How a run that did not exit was ended: "signal 11 (Segmentation fault)", "exception 0x...".
std::string ended_by(int signal);
// Standard output as the run meant it (on Windows text mode's carriage returns taken out), or
// a text no check accepts where a line feed came alone.
std::string from_text_mode(const std::string& said);


enum class destination { replaced, in_place, created };

// What the existing destination carries beside its bytes, which a replacement must keep.
enum class attributes { plain, another_users_set_id, access_list };

struct scenario {
  const char* name;
  std::size_t source_bytes;
  destination kind;
  std::size_t old_bytes;  // of the existing destination
  attributes old_attributes;
  mode_t old_mode;
  bool without_unnamed_files;  // as on a system or file system that offers none
  bool through_link;           // the path given is a symbolic link to the destination
  bool own_source;             // the destination is the source too, by the same name
};

// Why a scenario cannot run here (empty: it can). `source_path` is a file it may try things on.
std::string skip_reason(const scenario& s, const std::string& source_path);
// A new folder of the sweep's own for the scenario, or an empty path.
fs::path make_root(const scenario& s);
// `content` as the whole of a new file of mode `mode` (where the system has modes).
bool write_file(const fs::path& path, const std::string& content, mode_t mode);

// What the checks ask of a file: whether it is there, which file it is, how many names it has,
// and what a replacement must carry (owner, group, mode bits; on Windows the attributes).
struct file_facts {
  bool exists = false;
  std::uint64_t id = 0;
  std::uint64_t links = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // POSIX permission bits, or Windows attributes
};

file_facts facts_of(const std::string& path);
// The file's access list, empty where it has none.
std::string access_list_of(const std::string& path);
// Gives the old destination what the scenario says it carries beside its bytes and its mode.
bool give_old_attributes(const std::string& path, const scenario& s);
// What a replacement must carry of `path`, as text: owner, group, mode, access list and user
// attribute, or on Windows the attributes; and what it must be after a run that kept the old
// file (`old` its facts, `old_list_size` its list's) or created a new one.
std::string attributes_of(const std::string& path, const file_facts& facts);
std::string expected_attributes(const scenario& s, bool created, const file_facts& old,
                                std::size_t old_list_size);
// Whether `name`, found in TMPDIR after the run, may be there: an empty scratch whose removal
// the planned fault refused, as tmpfile() leaves it.
bool scratch_may_remain(const fs::path& name, const sys::fault& planned, const scenario& s);

}  // namespace sweep

#endif
