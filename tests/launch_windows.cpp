#include <windows.h>

#include "launch.hpp"

namespace launch {

namespace {

std::string tool_path;

}  // namespace

// The quoting the C runtime undoes when it splits a command line into argv.
std::string quoted_argument(const std::string& argument) {
  // An empty argument must be quoted, or it would vanish when the line is split. Backslashes alone
  // need no quoting: a\b passes as it is.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote, so a run is held back until the next
    // character is known. One backslash and a quote become three backslashes and a quote (2 * 1 +
    // 1).
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  // A run at the end meets the closing quote, so it is doubled; otherwise its last backslash would
  // escape that quote.
  q.append(2 * backslashes, '\\');
  return q + "\"";
}

std::wstring wide_of(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

void* inheritable_file(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(wide_of(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void* start_with_handles(const char* program, std::string& command, const char* directory, void* in, void* out,
                         void* err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = static_cast<HANDLE>(in);
  startup.hStdOutput = static_cast<HANDLE>(out);
  startup.hStdError = static_cast<HANDLE>(err);
  PROCESS_INFORMATION information{};
  // The command line as a user types it, in the characters themselves: a program that takes
  // its arguments through the ANSI code page gets look-alikes or `?` for what that lacks.
  const std::wstring wide_program = wide_of(program);
  std::wstring wide_command = wide_of(command);
  const std::wstring wide_directory = directory == nullptr ? std::wstring() : wide_of(directory);
  // Wine under load now and then fails to start a process (ERROR_INTERNAL_ERROR); that is the
  // harness's trouble, not the run's, so it is tried again a few times.
  BOOL made = FALSE;
  for (int attempt = 0; attempt < 5 && !made; ++attempt) {
    if (attempt > 0) Sleep(50);
    made = CreateProcessW(wide_program.c_str(), wide_command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          directory == nullptr ? nullptr : wide_directory.c_str(), &startup, &information);
  }
  if (!made) return nullptr;
  CloseHandle(information.hThread);
  return information.hProcess;
}

void configure(const std::string& tool, const std::vector<std::string>&) { tool_path = tool; }

std::string why_runs_cannot_be_unprivileged(const std::string&) { return "Windows has no switch to another user here"; }

bool can_enter_user_namespace(bool) { return false; }

bool can_hide_proc() { return false; }

bool emulated() { return false; }
process start(const options& o) {
  // The first word is what the tool sees as its name.
  std::string command = quoted_argument(o.invocation_name.empty() ? tool_path : o.invocation_name);
  for (const std::string& a : o.arguments) command += " " + quoted_argument(a);

  const auto out = static_cast<HANDLE>(inheritable_file(capture_path(o, "stdout"), true));
  const auto err = static_cast<HANDLE>(inheritable_file(capture_path(o, "stderr"), true));
  const auto in = static_cast<HANDLE>(inheritable_file("NUL", false));
  void* const child = start_with_handles(tool_path.c_str(), command, o.directory.c_str(), in, out, err);
  // The child holds its own inherited copies, so the parent's can go whether or not the start
  // worked.
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  if (child == nullptr) return process{};
  process started_process;
  started_process.id = reinterpret_cast<long long>(child);
  return started_process;
}

outcome finish(process p) {
  outcome result;
  if (p.id <= 0) return result;
  const HANDLE h = reinterpret_cast<HANDLE>(p.id);
  DWORD code = 0;
  if (WaitForSingleObject(h, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code)) {
    result.started = true;
    result.exited = true;
    result.status = static_cast<int>(code);
  }
  // The handle is gone after this, so the same process value must not be given to finish or
  // running again.
  CloseHandle(h);
  return result;
}

void send_signal(process, int) {}

bool running(process p) {
  return p.id > 0 && WaitForSingleObject(reinterpret_cast<HANDLE>(p.id), 0) == WAIT_TIMEOUT;
}

}  // namespace launch
