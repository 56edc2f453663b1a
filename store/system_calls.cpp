// The seam's fault plan and its counts, the same on every system, and the memory it hands out.
#include "store/system_calls.hpp"

#include <cerrno>
#include <cstdlib>

namespace tinctor::sys {

namespace {

constexpr auto call_count = static_cast<std::size_t>(call::count);

// Plain globals: one thread, and the counts must cost next to nothing in a real run.
std::uint32_t counts[call_count];
fault planned;
std::uint32_t met = 0;

constexpr const char* names[call_count] = {
#define SYSTEM_CALL(name) #name,
#include "store/system_calls.def"
#undef SYSTEM_CALL
};

}  // namespace

const char* call_name(call which) {
  const auto index = static_cast<std::size_t>(which);
  return index < call_count ? names[index] : "none";
}

void plan_fault(const fault& f) {
  for (std::uint32_t& c : counts) c = 0;
  planned = f;
  met = 0;
}

void clear_fault() { plan_fault(fault{}); }

std::uint32_t uses(call which) {
  const auto index = static_cast<std::size_t>(which);
  return index < call_count ? counts[index] : 0;
}

bool fault_met() { return met != 0; }

bool injected(call which) {
  const auto index = static_cast<std::size_t>(which);
  const std::uint32_t use = ++counts[index];
  if (planned.which != which || planned.nth == 0) return false;
  if (use < planned.nth || use - planned.nth >= planned.times) return false;
  ++met;
  errno = planned.error;
  return true;
}

void* allocate(std::size_t size) {
  if (injected(call::allocate)) return nullptr;
  void* block = std::malloc(size);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void release(void* block) { std::free(block); }

}  // namespace tinctor::sys
