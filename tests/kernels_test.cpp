// Every kernel in the build against the scalar reference: natively where the CPU has its
// instruction set, otherwise built against SIMDe where the tests have that. A kernel of this
// architecture that ran neither way is a failure, and so is an instruction set the CPU has but
// the build lacks, or CPU detection that disagrees with the compiler's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <iostream>

#include "texel/packing.hpp"
#if defined(TINCTOR_EMULATED_KERNELS)
#include "emulated/emulated_kernels.hpp"
#endif

namespace {

const texel::kernel* find_library_kernel(const std::string& name) {
  const texel::kernel_table table = texel::kernels();
  for (std::size_t i = 0; i < table.count; ++i) {
    if (name == table.entries[i].name) return &table.entries[i];
  }
  return nullptr;
}

const texel::kernel& scalar() { return *find_library_kernel("scalar"); }

constexpr const char* emulated_suffix = "_emulated";

// The library's kernels, and an emulated build of each one the CPU cannot run natively.
const std::vector<texel::kernel>& kernels_under_test() {
  static const std::vector<texel::kernel> all = [] {
    const texel::kernel_table table = texel::kernels();
    std::vector<texel::kernel> k(table.entries, table.entries + table.count);
#if defined(TINCTOR_EMULATED_KERNELS)
    // Names live as long as the table: the kernel entries keep pointers to them.
    static const struct {
      std::string name;  // of the native kernel
      std::string emulated_name;
      texel::convert_function convert;
    } emulated[] = {
        {"avx512bw", std::string("avx512bw") + emulated_suffix, texel::detail::convert_avx512bw_emulated},
        {"avx512vbmi", std::string("avx512vbmi") + emulated_suffix, texel::detail::convert_avx512vbmi_emulated}};
    for (const auto& e : emulated) {
      const texel::kernel* n = find_library_kernel(e.name);
      if (n == nullptr || !n->supported) k.push_back(texel::kernel{e.emulated_name.c_str(), true, e.convert});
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

// Every instruction set the project has a kernel for, on any architecture.
constexpr const char* shipped_kernels[] = {"ssse3", "avx2", "avx512bw", "avx512vbmi", "neon"};

// Says for each kernel how its tests ran, and fails for one of this architecture that ran
// neither natively nor emulated.
TEST(KernelTable, EveryKernelOfThisArchitectureRuns) {
  const texel::instruction_set_table sets = texel::instruction_sets();
  for (const char* name : shipped_kernels) {
    bool here = false;
    for (std::size_t i = 0; i < sets.count; ++i) here = here || std::strcmp(sets.entries[i].name, name) == 0;
    const texel::kernel* native = find_library_kernel(name);
    const bool emulated = find_kernel(std::string(name) + emulated_suffix) != nullptr;
    const char* how = !here                                 ? "not applicable on this architecture"
                      : native != nullptr && native->supported ? "native"
                      : emulated                            ? "emulated"
                                                            : "did not run";
    std::cout << "kernel " << name << ": " << how << "\n";
    RecordProperty(std::string("kernel_") + name, how);
    EXPECT_STRNE(how, "did not run") << name << " is shipped for this architecture but was tested neither "
                                     << "natively nor emulated (install libsimde-dev)";
  }
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The library's own reading of CPUID against the compiler's, which reads it independently.
TEST(KernelTable, DetectionAgreesWithTheCompiler) {
  __builtin_cpu_init();
  const struct {
    const char* name;
    bool expected;
  } sets[] = {{"ssse3", __builtin_cpu_supports("ssse3") != 0},
              {"avx2", __builtin_cpu_supports("avx2") != 0},
              {"avx512bw", __builtin_cpu_supports("avx512bw") != 0},
              {"avx512vbmi", __builtin_cpu_supports("avx512vbmi") != 0}};
  const texel::instruction_set_table found = texel::instruction_sets();
  for (const auto& set : sets) {
    bool listed = false;
    for (std::size_t i = 0; i < found.count; ++i) {
      if (std::strcmp(found.entries[i].name, set.name) != 0) continue;
      listed = true;
      EXPECT_EQ(found.entries[i].available, set.expected) << set.name;
    }
    EXPECT_TRUE(listed) << set.name;
  }
}
#endif

TEST(KernelTable, ListsTheScalarKernelFirst) {
  const texel::kernel_table table = texel::kernels();
  ASSERT_GE(table.count, 1u);
  EXPECT_STREQ(table.entries[0].name, "scalar");
  EXPECT_TRUE(table.entries[0].supported);
}

TEST(KernelTable, HasAKernelForEveryInstructionSetTheCpuOffers) {
  const texel::instruction_set_table sets = texel::instruction_sets();
  for (std::size_t i = 0; i < sets.count; ++i) {
    if (!sets.entries[i].available) continue;
    const texel::kernel* k = find_kernel(sets.entries[i].name);
    ASSERT_NE(k, nullptr) << "the CPU offers " << sets.entries[i].name
                          << " but the build left its kernel out";
    EXPECT_TRUE(k->supported) << k->name;
  }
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

void compare_with_scalar(const texel::kernel& k, const unsigned char* source, std::size_t count,
                         std::size_t texel_offset) {
  std::vector<unsigned char> expected(2 * count);
  scalar().convert(source, expected.data(), static_cast<std::int32_t>(count));
  std::vector<unsigned char> actual(texel_offset + 2 * count);
  k.convert(source, actual.data() + texel_offset, static_cast<std::int32_t>(count));
  ASSERT_EQ(std::memcmp(actual.data() + texel_offset, expected.data(), 2 * count), 0)
      << k.name << ": " << count << " pixels, texels at offset " << texel_offset;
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
  // Large enough for streaming stores: once with an aligned start to reach, once from an
  // odd address that never aligns.
  compare_with_scalar(*kernel_, source.data(), count, 6);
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
