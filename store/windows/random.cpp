// The random part of fresh names, from the system's generator (rand_s).
#define _CRT_RAND_S
#include <stdlib.h>

#include <cstring>

#include "store/platform_contract.hpp"

namespace tinctor {

bool draw_random(void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    const std::size_t here = size < sizeof value ? size : sizeof value;
    std::memcpy(bytes, &value, here);
    bytes += here;
    size -= here;
  }
  return true;
}

}  // namespace tinctor
