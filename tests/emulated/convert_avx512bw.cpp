// The AVX-512BW kernel's own source, built on SIMDe under another name.
#include "simde_extras.hpp"

#define convert_avx512bw convert_avx512bw_emulated
#include "texel/convert_avx512bw.cpp"
