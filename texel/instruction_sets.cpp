// What the CPU and the operating system offer, asked once. A wide instruction set counts
// only when the operating system also saves its registers (XGETBV), or its first use faults.
#include <cstdint>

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

struct x86_features {
  bool ssse3 = false, avx2 = false, avx512bw = false, avx512vbmi = false;
};

x86_features detect() {
  x86_features f;
  const registers leaf1 = cpuid(1, 0);
  f.ssse3 = bit(leaf1.ecx, 9);
  const bool osxsave = bit(leaf1.ecx, 27);
  if (!osxsave || cpuid(0, 0).eax < 7) return f;
  const std::uint64_t state = enabled_register_state();
  const bool ymm_saved = (state & 0x6u) == 0x6u;     // SSE and AVX state
  const bool zmm_saved = (state & 0xE6u) == 0xE6u;   // plus opmask and both ZMM halves
  const registers leaf7 = cpuid(7, 0);
  f.avx2 = ymm_saved && bit(leaf1.ecx, 28) && bit(leaf7.ebx, 5);
  f.avx512bw = zmm_saved && bit(leaf7.ebx, 16) && bit(leaf7.ebx, 30);
  f.avx512vbmi = f.avx512bw && bit(leaf7.ecx, 1);
  return f;
}

#endif

}  // namespace

instruction_set_table instruction_sets() {
#if defined(TEXEL_X86_64)
  static const x86_features f = detect();
  static const instruction_set sets[] = {
      {"ssse3", f.ssse3}, {"avx2", f.avx2}, {"avx512bw", f.avx512bw},
      {"avx512vbmi", f.avx512vbmi}};
  return {sets, sizeof sets / sizeof sets[0]};
#elif defined(__aarch64__) || defined(_M_ARM64)
  // Advanced SIMD is part of every AArch64 CPU.
  static const instruction_set sets[] = {{"neon", true}};
  return {sets, 1};
#else
  return {nullptr, 0};
#endif
}

}  // namespace texel
