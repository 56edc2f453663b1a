// Picks the kernel once, at the first conversion, by what this CPU supports. The tool has no
// configuration, so nothing else can steer the choice.
#include <atomic>
#include <cstring>

#include "texel/kernels.hpp"
#include "texel/packing.hpp"

namespace texel {

namespace {

bool available(const char* name) {
  const instruction_set_table sets = instruction_sets();
  for (std::size_t i = 0; i < sets.count; ++i) {
    if (std::strcmp(sets.entries[i].name, name) == 0) return sets.entries[i].available;
  }
  return false;
}

struct built_kernel {
  const char* name;
  convert_function convert;
};

// Slowest first: the last supported entry wins.
constexpr built_kernel built[] = {
    {"scalar", detail::convert_scalar},
#if defined(TEXEL_HAVE_SSSE3)
    {"ssse3", detail::convert_ssse3},
#endif
#if defined(TEXEL_HAVE_AVX2)
    {"avx2", detail::convert_avx2},
#endif
#if defined(TEXEL_HAVE_AVX512BW)
    {"avx512bw", detail::convert_avx512bw},
#endif
#if defined(TEXEL_HAVE_AVX512VBMI)
    // Preferred over BW wherever both run: llvm-mca puts its loop at 1.6 cycles per 16 pixels
    // against BW's 3.5 on Ice Lake and Sapphire Rapids (bench/loop_cycles.sh), one cross-lane
    // byte permute doing the work of two quadword permutes and four byte shuffles. Not yet
    // timed on such a CPU: the project's machines have none.
    {"avx512vbmi", detail::convert_avx512vbmi},
#endif
#if defined(TEXEL_HAVE_NEON)
    {"neon", detail::convert_neon},
#endif
};
constexpr std::size_t built_count = sizeof built / sizeof built[0];

struct table {
  kernel entries[built_count];
  std::size_t chosen = 0;
};

table make_table() {
  table t{};
  for (std::size_t i = 0; i < built_count; ++i) {
    const bool supported = i == 0 || available(built[i].name);
    t.entries[i] = kernel{built[i].name, supported, built[i].convert};
    if (supported) t.chosen = i;
  }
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

void choose_and_convert(const unsigned char* source, unsigned char* texels,
                        std::int32_t pixel_count) {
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
