// What the CPU and the operating system offer, asked once. A wide instruction set counts
// only when the operating system also saves its registers (XGETBV), or its first use faults.
#include <cstdint>

#include "texel/kernel_table.hpp"
#include "texel/packing.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#define TEXEL_X86_64 1
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace texel {

namespace detail {

namespace {

#if defined(TEXEL_X86_64)

struct registers {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

registers cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  registers r;
#if defined(_MSC_VER)
  int out[4];
  __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<std::uint32_t>(out[0]), static_cast<std::uint32_t>(out[1]),
       static_cast<std::uint32_t>(out[2]), static_cast<std::uint32_t>(out[3])};
#else
  if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) return registers{};
#endif
  return r;
}

std::uint64_t enabled_register_state() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32u) | low;
#endif
}

bool bit(std::uint32_t value, unsigned n) { return ((value >> n) & 1u) != 0; }

feature detect() {
  feature f = feature::none;
  const registers leaf1 = cpuid(1, 0);
  if (bit(leaf1.ecx, 9)) f = f | feature::ssse3;
  const bool osxsave = bit(leaf1.ecx, 27);
  if (!osxsave || cpuid(0, 0).eax < 7) return f;
  const std::uint64_t state = enabled_register_state();
  const bool ymm_saved = (state & 0x6u) == 0x6u;     // SSE and AVX state
  const bool zmm_saved = (state & 0xE6u) == 0xE6u;   // plus opmask and both ZMM halves
  const registers leaf7 = cpuid(7, 0);
  const bool avx512f = zmm_saved && bit(leaf7.ebx, 16);
  if (ymm_saved && bit(leaf1.ecx, 28) && bit(leaf7.ebx, 5)) f = f | feature::avx2;
  if (avx512f && bit(leaf7.ebx, 30)) f = f | feature::avx512bw;
  if (avx512f && bit(leaf7.ecx, 1)) f = f | feature::avx512vbmi;
  return f;
}

#elif defined(__aarch64__) || defined(_M_ARM64)

// Advanced SIMD is part of every AArch64 CPU.
feature detect() { return feature::neon; }

#else

feature detect() { return feature::none; }

#endif

}  // namespace

feature cpu_features() {
  static const feature offered = detect();
  return offered;
}

}  // namespace detail

namespace {

// Every feature some kernel of this build needs, in the order of feature_names.
struct set_list {
  instruction_set entries[sizeof detail::feature_names / sizeof detail::feature_names[0]];
  std::size_t count = 0;
};

set_list make_sets() {
  set_list sets{};
  const detail::kernel_entries built = detail::built_kernels();
  const detail::feature offered = detail::cpu_features();
  for (const detail::feature_name& f : detail::feature_names) {
    bool needed = false;
    for (std::size_t i = 0; i < built.count; ++i) {
      needed = needed || (built.entries[i].needs & f.bit) != detail::feature::none;
    }
    if (needed) sets.entries[sets.count++] = instruction_set{f.name, detail::includes(offered, f.bit)};
  }
  return sets;
}

}  // namespace

instruction_set_table instruction_sets() {
  static const set_list sets = make_sets();
  return {sets.entries, sets.count};
}

}  // namespace texel
