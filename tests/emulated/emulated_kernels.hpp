// Kernels of this project built against SIMDe, so that they run on a CPU without their
// instruction set. Test-only.
#ifndef TINCTOR_TESTS_EMULATED_KERNELS_HPP
#define TINCTOR_TESTS_EMULATED_KERNELS_HPP

#include <cstdint>

namespace texel::detail {
void convert_avx512bw_emulated(const unsigned char* source, unsigned char* texels,
                               std::int32_t pixel_count);
void convert_avx512vbmi_emulated(const unsigned char* source, unsigned char* texels,
                                 std::int32_t pixel_count);
}  // namespace texel::detail

#endif
