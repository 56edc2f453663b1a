// The reason a POSIX call left (errno), kept and put in words.
#include <cerrno>
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/system_error.hpp"

namespace tinctor {

void forget_system_error() { errno = 0; }

system_error last_system_error() { return system_error{errno, false}; }

std::size_t describe_error(const system_error& error, char* text, std::size_t room) {
  if (room == 0) return 0;
  text[0] = '\0';
  if (error.code == 0) return 0;
  const char* words = std::strerror(error.code);
  std::size_t length = std::strlen(words);
  if (length >= room) length = room - 1;
  std::memcpy(text, words, length);
  text[length] = '\0';
  return length;
}

}  // namespace tinctor
