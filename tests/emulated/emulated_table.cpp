// The kernel table built again where each emulated kernel's name stands for its SIMDe copy.
#include "emulated/emulated_kernels.hpp"
#include "texel/kernels.hpp"

namespace texel::detail {

namespace {

constexpr kernel_entry emulated[] = {
#include "texel/kernel_table.inc"
};

}  // namespace

kernel_entries emulated_kernels() { return {emulated, sizeof emulated / sizeof emulated[0]}; }

}  // namespace texel::detail
