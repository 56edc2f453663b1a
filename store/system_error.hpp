// Why the system failed the call that a step of the store ended on, kept as that call left it,
// so that a program's message gives the system's own words whatever runs after the step.
#ifndef TINCTOR_STORE_SYSTEM_ERROR_HPP
#define TINCTOR_STORE_SYSTEM_ERROR_HPP

#include <cstddef>

namespace tinctor {

struct system_error {
  int code = 0;          // 0: the system gave no reason (a file that ended early)
  bool windows = false;  // a Windows error code (GetLastError), else an errno value
};

// The system's own words for `error` ("No such file or directory"), with no full stop or line
// break at the end, into `text` (`room` bytes, the last a zero); 0 where it has none, else
// the length.
std::size_t describe_error(const system_error& error, char* text, std::size_t room);

}  // namespace tinctor

#endif
