// A run of a companion that must fail: its arguments, its input, and the one message it gives.
#ifndef TINCTOR_TESTS_SUPPORT_BAD_INPUT_HPP
#define TINCTOR_TESTS_SUPPORT_BAD_INPUT_HPP

#include <string>
#include <vector>

namespace support {

struct bad_input {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;  // the input file's bytes, when not empty
  int status;
  std::string message;
  int reason = 0;  // the system's error that the message ends with, after ": "
};

}  // namespace support

#endif
