// The kernels behind convert_pixels, listed for the tests and the benchmarks, which run each
// by name; not installed, since a program that packs pixels needs only texel/packing.hpp.
// Below it the one description of the kernels: what each needs of the CPU, and which is
// preferred. Dispatch, the kernel list and the tests' emulated copies are all built from
// kernel_table.inc; CPU detection fills the same feature bits that the entries name.
#ifndef TINCTOR_TEXEL_KERNEL_TABLE_HPP
#define TINCTOR_TEXEL_KERNEL_TABLE_HPP

#include <cstddef>
#include <cstdint>

#include "texel/packing.hpp"

namespace texel {

using convert_function = void (*)(const unsigned char* source, unsigned char* texels,
                                  std::int32_t pixel_count);

// One implementation of convert_pixels. All of them give the same bytes; they differ in the
// instructions they need. `supported` tells whether this CPU and operating system can run it.
struct kernel {
  const char* name;
  bool supported;
  convert_function convert;
};

struct kernel_table {
  const kernel* entries;
  std::size_t count;
};

// Every kernel this build contains, the portable "scalar" one first.
kernel_table kernels();

// The kernel convert_pixels uses: the fastest supported one, chosen once.
const kernel& chosen_kernel();

// Instruction sets that have a kernel on this architecture, and whether the CPU and
// operating system offer each. Tests use it to insist that no usable kernel was left out.
struct instruction_set {
  const char* name;
  bool available;
};

struct instruction_set_table {
  const instruction_set* entries;
  std::size_t count;
};

instruction_set_table instruction_sets();

}  // namespace texel

namespace texel::detail {

// Instruction sets a kernel may need, one bit each, combined with |.
enum class feature : std::uint32_t {
  none = 0,
  ssse3 = 1u << 0u,
  avx2 = 1u << 1u,
  avx512bw = 1u << 2u,
  avx512vbmi = 1u << 3u,
  neon = 1u << 4u,
};

constexpr feature operator|(feature a, feature b) {
  return static_cast<feature>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr feature operator&(feature a, feature b) {
  return static_cast<feature>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));
}

// Whether a CPU offering `offered` has everything in `needed`.
constexpr bool includes(feature offered, feature needed) { return (offered & needed) == needed; }

// The names instruction_sets() reports, in the order it reports them.
struct feature_name {
  feature bit;
  const char* name;
};

inline constexpr feature_name feature_names[] = {{feature::ssse3, "ssse3"},
                                                 {feature::avx2, "avx2"},
                                                 {feature::avx512bw, "avx512bw"},
                                                 {feature::avx512vbmi, "avx512vbmi"},
                                                 {feature::neon, "neon"}};

struct kernel_entry {
  const char* name;
  feature needs;
  convert_function convert;
};

struct kernel_entries {
  const kernel_entry* entries;
  std::size_t count;
};

// The kernels this build has, from kernel_table.inc: slowest first, the scalar one at the top.
kernel_entries built_kernels();

// What this CPU and its operating system offer, asked once.
feature cpu_features();

// The entry convert_pixels uses on a CPU offering `offered`: the last one it can run.
constexpr std::size_t preferred(const kernel_entry* entries, std::size_t count, feature offered) {
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (includes(offered, entries[i].needs)) chosen = i;
  }
  return chosen;
}

}  // namespace texel::detail

#endif
