// Every kernel in the build against the scalar reference: natively where the CPU has its
// instruction set, otherwise built against SIMDe where the tests have that. A kernel of this
// architecture that ran neither way is a failure, and so is an instruction set the CPU has but
// the build lacks, or CPU detection that disagrees with the compiler's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "texel/kernel_table.hpp"
#include "texel/packing.hpp"
#if defined(TINCTOR_EMULATED_KERNELS)
#include "emulated/emulated_kernels.hpp"
#endif

namespace {

const texel::kernel& scalar() { return texel::kernels().entries[0]; }

constexpr const char* emulated_suffix = "_emulated";

#if defined(TINCTOR_EMULATED_KERNELS)
const texel::kernel* find_library_kernel(const std::string& name) {
  const texel::kernel_table table = texel::kernels();
  for (std::size_t i = 0; i < table.count; ++i) {
    if (name == table.entries[i].name) return &table.entries[i];
  }
  return nullptr;
}
#endif

// The library's kernels, and the emulated copy of each one the CPU cannot run natively.
const std::vector<texel::kernel>& kernels_under_test() {
  static const std::vector<texel::kernel> all = [] {
    const texel::kernel_table table = texel::kernels();
    std::vector<texel::kernel> k(table.entries, table.entries + table.count);
#if defined(TINCTOR_EMULATED_KERNELS)
    static std::vector<std::string> names;  // the entries keep pointers into it
    const texel::detail::kernel_entries emulated = texel::detail::emulated_kernels();
    names.reserve(emulated.count);
    for (std::size_t i = 0; i < emulated.count; ++i) {
      const texel::detail::kernel_entry& e = emulated.entries[i];
      if (e.needs == texel::detail::feature::none) continue;
      const texel::kernel* native = find_library_kernel(e.name);
      if (native != nullptr && native->supported) continue;
      names.push_back(std::string(e.name) + emulated_suffix);
      k.push_back(texel::kernel{names.back().c_str(), true, e.convert});
    }
#endif
    return k;
  }();
  return all;
}

const texel::kernel* find_kernel(const std::string& name) {
  for (const texel::kernel& k : kernels_under_test()) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

std::vector<std::string> kernel_names() {
  std::vector<std::string> names;
  for (const texel::kernel& k : kernels_under_test()) names.emplace_back(k.name);
  return names;
}

// Says for each kernel of the build how its tests ran, and fails for one that ran neither
// natively nor emulated.
TEST(KernelTable, EveryKernelRuns) {
  const texel::kernel_table table = texel::kernels();
  for (std::size_t i = 1; i < table.count; ++i) {
    const texel::kernel& native = table.entries[i];
    const bool emulated = find_kernel(std::string(native.name) + emulated_suffix) != nullptr;
    const char* how = native.supported ? "native" : emulated ? "emulated" : "did not run";
    std::cout << "kernel " << native.name << ": " << how << "\n";
    RecordProperty(std::string("kernel_") + native.name, how);
    EXPECT_STRNE(how, "did not run") << native.name << " is built but was tested neither "
                                     << "natively nor emulated (install libsimde-dev)";
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// What the compiler, which reads CPUID independently, says this CPU runs.
struct compiler_reading {
  texel::detail::feature bit;
  const char* name;
  bool offered;
};

std::vector<compiler_reading> compiler_readings() {
  __builtin_cpu_init();
  using texel::detail::feature;
  return {{feature::ssse3, "ssse3", __builtin_cpu_supports("ssse3") != 0},
          {feature::avx2, "avx2", __builtin_cpu_supports("avx2") != 0},
          {feature::avx512bw, "avx512bw", __builtin_cpu_supports("avx512bw") != 0},
          {feature::avx512vbmi, "avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0}};
}

TEST(KernelTable, DetectionAgreesWithTheCompiler) {
  const texel::detail::feature offered = texel::detail::cpu_features();
  const texel::instruction_set_table listed = texel::instruction_sets();
  for (const compiler_reading& r : compiler_readings()) {
    EXPECT_EQ(texel::detail::includes(offered, r.bit), r.offered) << r.name;
    bool found = false;
    for (std::size_t i = 0; i < listed.count; ++i) {
      if (std::strcmp(listed.entries[i].name, r.name) != 0) continue;
      found = true;
      EXPECT_EQ(listed.entries[i].available, r.offered) << r.name;
    }
    EXPECT_TRUE(found) << r.name << " is missing from instruction_sets()";
  }
}

// The fastest kernel this CPU runs, by the compiler's reading and this project's order of
// speed, written out here rather than taken from the library's table.
TEST(KernelTable, ChoosesTheFastestKernelTheCpuRuns) {
  const char* expected = "scalar";
  for (const compiler_reading& r : compiler_readings()) {
    if (r.offered) expected = r.name;
  }
  EXPECT_STREQ(texel::chosen_kernel().name, expected);
}
#elif defined(__aarch64__) || defined(_M_ARM64)
TEST(KernelTable, ChoosesTheFastestKernelTheCpuRuns) {
  EXPECT_STREQ(texel::chosen_kernel().name, "neon");
}
#endif

TEST(KernelTable, ListsTheScalarKernelFirst) {
  const texel::kernel_table table = texel::kernels();
  ASSERT_GE(table.count, 1u);
  EXPECT_STREQ(table.entries[0].name, "scalar");
  EXPECT_TRUE(table.entries[0].supported);
}

TEST(KernelTable, ChoosesTheLastSupportedKernel) {
  const texel::kernel_table table = texel::kernels();
  const texel::kernel* best = nullptr;
  for (std::size_t i = 0; i < table.count; ++i) {
    if (table.entries[i].supported) best = &table.entries[i];
  }
  EXPECT_EQ(&texel::chosen_kernel(), best);
}

class Kernel : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    kernel_ = find_kernel(GetParam());
    ASSERT_NE(kernel_, nullptr);
    if (!kernel_->supported) GTEST_SKIP() << GetParam() << ": not supported by this CPU";
  }
  const texel::kernel* kernel_ = nullptr;
};

// A bijection on 24-bit colours, so that neighbouring pixels differ in every component.
unsigned shuffled_colour(unsigned i) { return (i * 2654435761u + 0x6B43A9u) & 0xFFFFFFu; }

// Converts into a buffer `texel_offset` bytes past a 64-byte boundary, so that the aligning
// start a streaming kernel takes is the same on every allocator, and checks that the guard
// bytes around the texels kept their pattern.
void compare_with_scalar(const texel::kernel& k, const unsigned char* source, std::size_t count,
                         std::size_t texel_offset) {
  constexpr std::size_t guard = 128;
  constexpr unsigned char pattern = 0x5A;
  std::vector<unsigned char> expected(2 * count);
  scalar().convert(source, expected.data(), static_cast<std::int32_t>(count));
  std::vector<unsigned char> buffer(64 + guard + texel_offset + 2 * count + guard, pattern);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  unsigned char* const before = buffer.data() + (64 - address % 64) % 64;
  unsigned char* const texels = before + guard + texel_offset;
  k.convert(source, texels, static_cast<std::int32_t>(count));
  ASSERT_EQ(std::memcmp(texels, expected.data(), 2 * count), 0)
      << k.name << ": " << count << " pixels, texels at offset " << texel_offset;
  for (const unsigned char* b = buffer.data(); b < texels; ++b) {
    ASSERT_EQ(*b, pattern) << k.name << ": written " << texels - b << " bytes before the texels";
  }
  for (const unsigned char* b = texels + 2 * count; b < buffer.data() + buffer.size(); ++b) {
    ASSERT_EQ(*b, pattern) << k.name << ": written " << b - (texels + 2 * count)
                           << " bytes past the texels";
  }
}

TEST_P(Kernel, MatchesScalarOnEveryColour) {
  constexpr std::size_t count = std::size_t{1} << 24;
  std::vector<unsigned char> source(3 * count);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned c = shuffled_colour(i);
    source[3 * i] = static_cast<unsigned char>(c >> 16);
    source[3 * i + 1] = static_cast<unsigned char>(c >> 8);
    source[3 * i + 2] = static_cast<unsigned char>(c);
  }
  // Large enough for streaming stores: with an aligned start to reach (a few texels short of
  // a boundary, and a count that leaves a tail), already aligned, and from an odd address
  // that never aligns.
  compare_with_scalar(*kernel_, source.data(), count, 6);
  compare_with_scalar(*kernel_, source.data() + 3, count / 4 + 7, 22);
  compare_with_scalar(*kernel_, source.data(), count / 4 + 31, 0);
  compare_with_scalar(*kernel_, source.data() + 3, count / 8, 1);
}

// Every short count at every start offset, in buffers of exactly the size the contract
// allows, so that a sanitizer build catches any access past their ends, and guard bytes
// around the texels catch stray writes in any build.
TEST_P(Kernel, KeepsToItsBuffersAtEveryLengthAndOffset) {
  constexpr std::size_t widest_vector_pixels = 32;
  constexpr std::size_t longest = 4 * widest_vector_pixels + 1;
  constexpr std::size_t guard = 64;
  constexpr unsigned char pattern = 0xC3;
  for (std::size_t count = 0; count <= longest; ++count) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const std::size_t texel_offset = (offset * 37) % 64;
      std::unique_ptr<unsigned char[]> source(new unsigned char[offset + 3 * count]);
      for (std::size_t i = 0; i < 3 * count; ++i) {
        source[offset + i] = static_cast<unsigned char>(shuffled_colour(static_cast<unsigned>(i + count)));
      }
      const std::size_t texel_size = guard + texel_offset + 2 * count + guard;
      std::unique_ptr<unsigned char[]> texels(new unsigned char[texel_size]);
      std::memset(texels.get(), pattern, texel_size);
      unsigned char* out = texels.get() + guard + texel_offset;
      kernel_->convert(source.get() + offset, out, static_cast<std::int32_t>(count));

      std::vector<unsigned char> expected(2 * count + 1);
      scalar().convert(source.get() + offset, expected.data(), static_cast<std::int32_t>(count));
      ASSERT_EQ(std::memcmp(out, expected.data(), 2 * count), 0)
          << count << " pixels at offset " << offset;
      for (std::size_t i = 0; i < guard + texel_offset; ++i) {
        ASSERT_EQ(texels[i], pattern) << "write before the texels: " << count << " pixels";
      }
      for (std::size_t i = guard + texel_offset + 2 * count; i < texel_size; ++i) {
        ASSERT_EQ(texels[i], pattern) << "write after the texels: " << count << " pixels";
      }
    }
  }
}

TEST_P(Kernel, ConvertsNothingForCountsBelowOne) {
  const unsigned char source[3] = {0xFF, 0xFF, 0xFF};
  for (const std::int32_t count : {0, -1, -48, INT32_MIN}) {
    unsigned char texels[2] = {0x11, 0x22};
    kernel_->convert(source, texels, count);
    EXPECT_EQ(texels[0], 0x11) << count;
    EXPECT_EQ(texels[1], 0x22) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Each, Kernel, testing::ValuesIn(kernel_names()),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

}  // namespace
