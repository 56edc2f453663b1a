// The fresh name of a temporary beside the destination, the same on every system.
#include <cstdio>
#include <cstring>

#include "store/platform_contract.hpp"

namespace tinctor {

bool temporary_name(const owned_bytes& name, unsigned long process, unsigned attempt,
                    std::size_t longest, owned_bytes& result) {
  // The process number keeps runs apart; the attempt moves past a name left by a run killed
  // earlier under the same number.
  const unsigned long tag = (static_cast<unsigned long>(attempt) * 2654435761ul) & 0xfffffffful;
  char suffix[64];
  const int suffix_length =
      std::snprintf(suffix, sizeof suffix, ".tinctor-%lu-%lx", process, tag);
  if (suffix_length <= 0 || static_cast<std::size_t>(suffix_length) >= longest) return false;
  std::size_t kept = name.size();
  const std::size_t room = longest - static_cast<std::size_t>(suffix_length);
  if (kept > room) kept = room;
  if (!result.reserve(kept + static_cast<std::size_t>(suffix_length))) return false;
  if (!result.assign(name.data(), kept)) return false;
  std::memcpy(result.data() + kept, suffix, static_cast<std::size_t>(suffix_length) + 1);
  result.set_size(kept + static_cast<std::size_t>(suffix_length));
  return true;
}

}  // namespace tinctor
