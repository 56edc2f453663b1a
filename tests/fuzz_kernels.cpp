// libFuzzer target: every kernel this CPU supports must give the scalar kernel's bytes, for
// any pixels at any source and texel offset, and stay inside its buffers (AddressSanitizer).
//
// Input: one byte of source offset, one of texel offset, then the pixel bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "texel/kernel_table.hpp"
#include "texel/packing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t source_offset = data[0] % 64;
  const std::size_t texel_offset = data[1] % 64;
  data += 2;
  size -= 2;
  const std::size_t pixels = size / 3;

  // Exact-size allocations, so that any access past either end is caught.
  std::vector<unsigned char> source(source_offset + 3 * pixels);
  if (pixels > 0) std::memcpy(source.data() + source_offset, data, 3 * pixels);
  const unsigned char* in = source.data() + source_offset;

  std::vector<unsigned char> expected(2 * pixels);
  const texel::kernel_table table = texel::kernels();
  table.entries[0].convert(in, expected.data(), static_cast<std::int32_t>(pixels));

  for (std::size_t k = 1; k < table.count; ++k) {
    if (!table.entries[k].supported) continue;
    std::vector<unsigned char> texels(texel_offset + 2 * pixels);
    table.entries[k].convert(in, texels.data() + texel_offset, static_cast<std::int32_t>(pixels));
    if (pixels > 0 && std::memcmp(texels.data() + texel_offset, expected.data(), 2 * pixels) != 0) {
      std::abort();
    }
  }
  return 0;
}
