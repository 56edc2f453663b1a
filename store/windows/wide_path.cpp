// Paths made for the system from the bytes the programs are given.
#include "store/windows/wide_path.hpp"

#include <windows.h>

#include <climits>
#include <utility>

#include "store/windows/system_calls.hpp"

namespace tinctor::windows {

step_result wide_path::make(const char* text, std::size_t size, const char* more,
                            std::size_t more_size) {
  // A byte makes at most one UTF-16 unit in every code page, so the length in bytes is room
  // enough, and one call converts each part.
  const std::size_t total = size + more_size;
  if (total >= INT_MAX / 2 - 1) return step_result::failed;
  units_ = short_;
  if (total + 1 > short_room) {
    if (!long_.reserve(2 * total + 2)) return step_result::no_memory;
    units_ = reinterpret_cast<wchar_t*>(long_.data());
  }
  std::size_t made = 0;
  for (const auto& [part, part_size] : {std::pair{text, size}, std::pair{more, more_size}}) {
    if (part_size == 0) continue;
    const int converted = sys::to_wide(part, static_cast<int>(part_size), units_ + made,
                                       static_cast<int>(total - made));
    if (converted <= 0) return step_result::failed;
    made += static_cast<std::size_t>(converted);
  }
  units_[made] = L'\0';
  return step_result::done;
}

}  // namespace tinctor::windows
