// A run of the sweep on Windows, where there is no fork: this program started again with
// child_flag, which makes the one run and reports its counts in a file; and the program's main,
// which tells the two apart.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fault_sweep/sweep.hpp"
#include "launch.hpp"
#include "support/files.hpp"
#include "tool/run_conversion.hpp"

namespace sweep {

namespace {

// Each value a handle can take, asked (wine's GetProcessHandleCount always answers 0). A
// handle takes the lowest free value, so a run's few lie well within the first thousand.
std::uint32_t open_descriptors() {
  std::uint32_t open = 0;
  for (std::uintptr_t value = 4; value < 4 * 1024; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

}  // namespace

constexpr const char* child_flag = "--sweep-child";

// This program again, told by child_flag to make one run: the fault, where to report, the
// scratch folder, then the run's arguments. Its standard output is `said_path`.
running start_run(const std::vector<std::string>& arguments, const sys::fault& planned,
                  const fs::path& said_path, const fs::path& scratch_folder, bool) {
  running started;
  started.said_path = said_path;
  started.report_path = said_path.parent_path() / "report.bin";
  std::error_code e;
  fs::remove(started.report_path, e);
  char self[MAX_PATH + 1];
  const DWORD self_length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (self_length == 0 || self_length >= sizeof self) {
    ADD_FAILURE() << "this program's own path is not known";
    return started;
  }
  std::string command = launch::quoted_argument(self);
  for (const std::string& a :
       {std::string(child_flag), std::to_string(static_cast<unsigned>(planned.which)),
        std::to_string(planned.nth), std::to_string(planned.error), std::to_string(planned.times),
        started.report_path.string(), scratch_folder.string()}) {
    command += " " + launch::quoted_argument(a);
  }
  for (const std::string& a : arguments) command += " " + launch::quoted_argument(a);
  const auto out = static_cast<HANDLE>(launch::inheritable_file(said_path.string(), true));
  const auto in = static_cast<HANDLE>(launch::inheritable_file("NUL", false));
  void* const child = launch::start_with_handles(self, command, nullptr, in, out, in);
  CloseHandle(out);
  CloseHandle(in);
  if (child == nullptr) {
    ADD_FAILURE() << "cannot start a child: error " << GetLastError();
    return started;
  }
  started.started = true;
  started.child = reinterpret_cast<std::intptr_t>(child);
  return started;
}

outcome finish_run(const running& started) {
  outcome result;
  if (!started.started) return result;
  const auto child = reinterpret_cast<HANDLE>(started.child);
  if (WaitForSingleObject(child, patience_ms) == WAIT_TIMEOUT) {
    result.hung = true;
    TerminateProcess(child, 1);
    WaitForSingleObject(child, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(child, &code);
  CloseHandle(child);
  // An exception that ends the process (an access violation, a stack overflow) is its status.
  if (code >= 0xC0000000u) {
    result.signal = static_cast<int>(code);
  } else {
    result.status = static_cast<int>(code);
  }
  std::ifstream report(started.report_path, std::ios::binary);
  result.reported = static_cast<bool>(
      report.read(reinterpret_cast<char*>(&result.report), sizeof result.report));
  result.said = support::read_file(started.said_path.string());
  return result;
}

// In the child: one run with the planned fault, its uses and handles reported to a file.
int run_child(int argc, char** argv) {
  if (argc < 8) return 125;
  sys::fault planned;
  planned.which = static_cast<call>(std::strtoul(argv[2], nullptr, 10));
  planned.nth = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  planned.error = static_cast<int>(std::strtol(argv[4], nullptr, 10));
  planned.times = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
  // Where GetTempPath finds the system's folder for temporary files.
  SetEnvironmentVariableA("TMP", argv[7]);
  SetEnvironmentVariableA("TEMP", argv[7]);
  child_report r{};
  r.descriptors_before = open_descriptors();
  sys::plan_fault(planned);
  const int status = tinctor::run_conversion(argc - 8, argv + 8);
  for (std::size_t i = 0; i < call_count; ++i) r.uses[i] = sys::uses(call_at(i));
  r.met = sys::fault_met() ? 1 : 0;
  sys::clear_fault();
  r.descriptors_after = open_descriptors();
  std::ofstream report(argv[6], std::ios::binary | std::ios::trunc);
  report.write(reinterpret_cast<const char*>(&r), sizeof r);
  report.close();
  return report ? status : 126;
}

std::string ended_by(int signal) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(signal));
  return std::string("exception ") + code;
}

// Standard output in text mode: each line feed after a carriage return. The text as written,
// or a text no check accepts where a line feed came alone.
std::string from_text_mode(const std::string& said) {
  std::string text;
  for (std::size_t i = 0; i < said.size(); ++i) {
    if (said[i] == '\r' && i + 1 < said.size() && said[i + 1] == '\n') continue;
    if (said[i] == '\n' && (i == 0 || said[i - 1] != '\r')) return "(a line feed without a carriage return) " + said;
    text += said[i];
  }
  return text;
}

}  // namespace sweep

// A run in a child is this program started again with child_flag.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], sweep::child_flag) == 0) return sweep::run_child(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
