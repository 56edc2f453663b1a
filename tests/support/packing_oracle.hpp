// The packing as the README states it, written apart from the library's kernels, for the tests
// that check what a run wrote.
#ifndef TINCTOR_TESTS_SUPPORT_PACKING_ORACLE_HPP
#define TINCTOR_TESTS_SUPPORT_PACKING_ORACLE_HPP

#include <string>

namespace support {

// The texels of 24-bit pixels, high byte first; trailing bytes that make no pixel give none.
std::string reference_texels(const std::string& pixels);

}  // namespace support

#endif
