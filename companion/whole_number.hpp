// A whole number as the companions' options and arguments take it: decimal digits only.
#ifndef TINCTOR_COMPANION_WHOLE_NUMBER_HPP
#define TINCTOR_COMPANION_WHOLE_NUMBER_HPP

#include <cstdint>

namespace tinctor {

// The number from 1 to `most` that `text` spells, or 0 for anything else (empty, a sign, a
// space, another character, zero, or more than `most`).
inline std::uint64_t whole_number(const char* text, std::uint64_t most) {
  if (text == nullptr || *text == '\0') return 0;
  std::uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + static_cast<unsigned>(*c - '0');
    if (value > most) return 0;
  }
  return value;
}

}  // namespace tinctor

#endif
