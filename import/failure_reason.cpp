#include "import/failure_reason.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tinctor {

void forget_failure() {
  errno = 0;
#if defined(_WIN32)
  SetLastError(0);
#endif
}

namespace {

bool is_folder(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}

}  // namespace

std::string failure_reason(const char* path) {
  int error = errno;
  // A folder is refused by a decision, not by a failing call, and then no error is left.
  if (error == 0 && is_folder(path)) error = EISDIR;
  if (error != 0) return std::string(": ") + std::strerror(error);
#if defined(_WIN32)
  const DWORD code = GetLastError();
  char text[256];
  DWORD length = code == 0 ? 0
                           : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                            code, 0, text, sizeof text, nullptr);
  // One line: the system's text ends in a full stop and a line break.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) --length;
  if (length > 0) return ": " + std::string(text, length);
#endif
  return "";
}

}  // namespace tinctor
