// Pseudo-random numbers for tests (splitmix64): the same sequence on every host, so that a
// failing case can be made again anywhere.
#ifndef TINCTOR_TESTS_SUPPORT_NUMBERS_HPP
#define TINCTOR_TESTS_SUPPORT_NUMBERS_HPP

#include <cstdint>

namespace support {

struct numbers {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
};

}  // namespace support

#endif
