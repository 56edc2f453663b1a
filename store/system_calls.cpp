// The seam's fault plan and its counts, the same on every system, and the memory it hands out.
#include "store/system_calls.hpp"

#include <cerrno>
#include <cstdlib>

namespace tinctor::sys {

namespace {

constexpr auto call_count = static_cast<std::size_t>(call::count);

// Plain globals: one thread, and the counts must cost next to nothing in a real run.
std::uint32_t counts[call_count];
fault planned[most_faults];
std::size_t planned_count = 0;
std::uint32_t met = 0;
long value_given = 0;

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

void plan_faults(const fault* faults, std::size_t count) {
  for (std::uint32_t& c : counts) c = 0;
  planned_count = count < most_faults ? count : most_faults;
  for (std::size_t i = 0; i < planned_count; ++i) planned[i] = faults[i];
  met = 0;
}

void plan_fault(const fault& f) { plan_faults(&f, 1); }

void clear_fault() { plan_faults(nullptr, 0); }

std::uint32_t uses(call which) {
  const auto index = static_cast<std::size_t>(which);
  return index < call_count ? counts[index] : 0;
}

bool fault_met() { return met != 0; }

bool injected(call which) {
  const auto index = static_cast<std::size_t>(which);
  const std::uint32_t use = ++counts[index];
  for (std::size_t i = 0; i < planned_count; ++i) {
    const fault& f = planned[i];
    if (f.which != which || f.nth == 0) continue;
    if (use < f.nth || use - f.nth >= f.times) continue;
    ++met;
    errno = f.error;
    value_given = f.value;
    return true;
  }
  return false;
}

long injected_value() { return value_given; }

void* allocate(std::size_t size) {
  if (injected(call::allocate)) return nullptr;
  void* block = std::malloc(size);
  if (block == nullptr) errno = ENOMEM;
  return block;
}

void release(void* block) { std::free(block); }

}  // namespace tinctor::sys
