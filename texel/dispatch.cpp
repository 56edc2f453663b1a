// Picks the kernel once, at the first conversion long enough to gain from it, by what this CPU
// supports. The tool has no configuration, so nothing else can steer the choice.
#include <atomic>

#include "texel/kernel_table.hpp"
#include "texel/kernels.hpp"
#include "texel/packing.hpp"

namespace texel {

namespace detail {

namespace {

constexpr kernel_entry built[] = {
#include "texel/kernel_table.inc"
};

}  // namespace

kernel_entries built_kernels() { return {built, sizeof built / sizeof built[0]}; }

}  // namespace detail

namespace {

constexpr std::size_t built_count = sizeof detail::built / sizeof detail::built[0];

struct table {
  kernel entries[built_count];
  std::size_t chosen = 0;
};

table make_table() {
  const detail::feature offered = detail::cpu_features();
  table t{};
  for (std::size_t i = 0; i < built_count; ++i) {
    const detail::kernel_entry& e = detail::built[i];
    t.entries[i] = kernel{e.name, detail::includes(offered, e.needs), e.convert};
  }
  t.chosen = detail::preferred(detail::built, built_count, offered);
  return t;
}

const table& the_table() {
  static const table t = make_table();
  return t;
}

void choose_and_convert(const unsigned char* source, unsigned char* texels,
                        std::int32_t pixel_count);

// Constant-initialised, so a run that converts nothing pays nothing for the choice.
std::atomic<convert_function> active{choose_and_convert};

// Below this many pixels a wide kernel saves less than the choice costs: in a virtual machine
// every question to the CPU traps, at about 1.3 us each, and the choice asks five. Such a run
// is converted by the scalar kernel, and the choice waits for a longer one.
constexpr std::int32_t worth_choosing = 256;

void choose_and_convert(const unsigned char* source, unsigned char* texels,
                        std::int32_t pixel_count) {
  if (pixel_count < worth_choosing) {
    detail::convert_scalar(source, texels, pixel_count);
    return;
  }
  const convert_function chosen = chosen_kernel().convert;
  active.store(chosen, std::memory_order_relaxed);
  chosen(source, texels, pixel_count);
}

}  // namespace

kernel_table kernels() {
  const table& t = the_table();
  return {t.entries, built_count};
}

const kernel& chosen_kernel() {
  const table& t = the_table();
  return t.entries[t.chosen];
}

void convert_pixels(const unsigned char* source, unsigned char* texels,
                    std::int32_t pixel_count) {
  active.load(std::memory_order_relaxed)(source, texels, pixel_count);
}

}  // namespace texel
