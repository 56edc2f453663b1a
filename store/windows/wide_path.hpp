// Paths as Windows takes them, UTF-16, made from the bytes the programs hold them in: UTF-8,
// as the arguments are read from the wide command line (store/windows/arguments.cpp). The
// conversion is the store's own, both ways and lossless: a name Windows takes may hold a lone
// surrogate, which UTF-8 proper cannot carry and the system's converters would turn into
// U+FFFD, the name of another file; it travels in UTF-8's three-byte form. No byte of a
// multi-byte character is below 0x80, so a `\` or `/` found byte by byte is always one.
#ifndef TINCTOR_STORE_WINDOWS_WIDE_PATH_HPP
#define TINCTOR_STORE_WINDOWS_WIDE_PATH_HPP

#include <cstddef>

#include "store/owned_bytes.hpp"
#include "store/platform_contract.hpp"

namespace tinctor::windows {

class wide_path {
 public:
  wide_path() = default;
  wide_path(const wide_path&) = delete;
  wide_path& operator=(const wide_path&) = delete;

  // `size` bytes of `text`, then `more_size` of `more` (a name in a folder): done; failed
  // where they are not UTF-8 (a lone surrogate allowed); no_memory. A path the system takes
  // without a long-path prefix needs no memory beyond the object itself, so that a source is
  // found, or not, whatever memory is left.
  step_result make(const char* text, std::size_t size, const char* more = "",
                   std::size_t more_size = 0);
  const wchar_t* text() const { return units_; }

 private:
  static constexpr std::size_t short_room = 261;  // MAX_PATH and its terminating zero
  wchar_t short_[short_room] = {};
  owned_bytes long_;
  wchar_t* units_ = short_;
};

// The next character of the `size` bytes at `text`, as UTF-16 units in `units` (one or two),
// and how many bytes it took; 0 where the bytes there are not UTF-8 (overlong, past U+10FFFF,
// cut short, or a surrogate pair written as two three-byte halves).
std::size_t decode_character(const unsigned char* text, std::size_t size, wchar_t units[2],
                             std::size_t& unit_count);

// The bytes the `count` UTF-16 units at `units` make in UTF-8 (a lone surrogate in its
// three-byte form), written to `bytes` where it is not null; returns their number.
std::size_t encode_units(const wchar_t* units, std::size_t count, char* bytes);

}  // namespace tinctor::windows

#endif
