// The reason a call left on Windows, kept and put in words: the C runtime's errno where it set
// one (memory, rand_s), else the thread's last error.
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/system_error.hpp"
#include "store/windows/system_calls.hpp"

namespace tinctor {

void forget_system_error() {
  errno = 0;
  SetLastError(NO_ERROR);
}

system_error last_system_error() {
  if (errno != 0) return system_error{errno, false};
  return system_error{static_cast<int>(GetLastError()), true};
}

std::size_t describe_error(const system_error& error, char* text, std::size_t room) {
  if (room == 0) return 0;
  text[0] = '\0';
  if (error.code == 0) return 0;
  std::size_t length = 0;
  if (!error.windows) {
    const char* words = std::strerror(error.code);
    length = std::strlen(words);
    if (length >= room) length = room - 1;
    std::memcpy(text, words, length);
  } else {
    const DWORD size = room > 0xFFFF ? 0xFFFF : static_cast<DWORD>(room);
    length = sys::error_text(static_cast<DWORD>(error.code), text, size);
    // One line: the system's text ends in a full stop and a line break.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.')) {
      --length;
    }
  }
  text[length] = '\0';
  return length;
}

}  // namespace tinctor
