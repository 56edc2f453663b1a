// Paths as Windows takes them, UTF-16, made from the bytes the programs are given: the ANSI
// code page, as the C runtime hands main() its arguments, so that a name means what the
// runtime's own file functions would take it to mean.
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
  // where the system could not convert them; no_memory. A path the system takes without a
  // long-path prefix needs no memory beyond the object itself, so that a source is found, or
  // not, whatever memory is left.
  step_result make(const char* text, std::size_t size, const char* more = "",
                   std::size_t more_size = 0);
  const wchar_t* text() const { return units_; }

 private:
  static constexpr std::size_t short_room = 261;  // MAX_PATH and its terminating zero
  wchar_t short_[short_room] = {};
  owned_bytes long_;
  wchar_t* units_ = short_;
};

}  // namespace tinctor::windows

#endif
