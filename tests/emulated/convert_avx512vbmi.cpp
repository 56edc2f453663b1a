// The AVX-512 VBMI kernel's own source, built on SIMDe under another name.
#include "simde_extras.hpp"

#define convert_avx512vbmi convert_avx512vbmi_emulated
#include "texel/convert_avx512vbmi.cpp"
