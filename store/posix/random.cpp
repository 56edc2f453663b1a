// The random part of fresh names, from the kernel's generator (getrandom).
#include "store/platform_contract.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

bool draw_random(void* data, std::size_t size) { return sys::random_bytes(data, size) == 0; }

}  // namespace tinctor
