// Kernels of this project built against SIMDe, so that they run on a CPU without their
// instruction set. Test-only.
#ifndef TINCTOR_TESTS_EMULATED_KERNELS_HPP
#define TINCTOR_TESTS_EMULATED_KERNELS_HPP

#include "texel/kernel_table.hpp"

namespace texel::detail {

// The library's kernel table as this emulated build has it: the scalar entry, then each
// emulated kernel under its own name and needs, its function the emulated copy.
kernel_entries emulated_kernels();

}  // namespace texel::detail

#endif
