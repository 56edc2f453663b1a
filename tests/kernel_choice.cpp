// `kernel_choice KERNEL`: succeeds when convert_pixels picks KERNEL on this CPU, and every
// kernel the library calls supported here converts a sample as the scalar one does. Run
// under qemu-x86_64 with CPU models that stop at different instruction sets; a kernel
// wrongly called supported dies of an illegal instruction there.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "texel/kernel_table.hpp"
#include "texel/packing.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kernel_choice EXPECTED_KERNEL\n");
    return 2;
  }
  const texel::kernel_table table = texel::kernels();
  for (std::size_t i = 0; i < table.count; ++i) {
    std::printf("kernel %s: %s\n", table.entries[i].name,
                table.entries[i].supported ? "supported" : "not supported");
  }
  const char* chosen = texel::chosen_kernel().name;
  std::printf("chosen: %s, expected: %s\n", chosen, argv[1]);
  std::fflush(stdout);
  bool ok = std::strcmp(chosen, argv[1]) == 0;

  // Enough pixels for every kernel's vector loop and its tail, every byte value present.
  constexpr std::size_t count = 1000;
  std::vector<unsigned char> source(3 * count);
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<unsigned char>((i * 97u) ^ (i >> 3u));
  }
  std::vector<unsigned char> expected(2 * count);
  table.entries[0].convert(source.data(), expected.data(), static_cast<std::int32_t>(count));
  std::vector<unsigned char> texels(2 * count);
  for (std::size_t i = 0; i < table.count; ++i) {
    if (!table.entries[i].supported) continue;
    std::fill(texels.begin(), texels.end(), 0);
    table.entries[i].convert(source.data(), texels.data(), static_cast<std::int32_t>(count));
    if (texels != expected) {
      std::printf("kernel %s differs from scalar\n", table.entries[i].name);
      ok = false;
    }
  }
  std::fill(texels.begin(), texels.end(), 0);
  texel::convert_pixels(source.data(), texels.data(), static_cast<std::int32_t>(count));
  if (texels != expected) {
    std::printf("convert_pixels differs from scalar\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
