// The random part of fresh names, from the system's generator (rand_s), through the seam.
#include <cstring>

#include "store/platform_contract.hpp"
#include "store/windows/system_calls.hpp"

namespace tinctor {

bool draw_random(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    unsigned int value = 0;
    if (!sys::random_value(&value)) return false;
    const std::size_t here = size < sizeof value ? size : sizeof value;
    std::memcpy(bytes, &value, here);
    bytes += here;
    size -= here;
  }
  return true;
}

}  // namespace tinctor
