// What SIMDe lacks to run the AVX-512 kernels as the CPU would: aligned loads and streaming
// stores that fault on a misaligned address, so that an emulated run also proves the alignment
// a kernel promises. Test-only.
#ifndef TINCTOR_TESTS_EMULATED_SIMDE_EXTRAS_HPP
#define TINCTOR_TESTS_EMULATED_SIMDE_EXTRAS_HPP

// The compiler's own intrinsics first, so that SIMDe's types are the native ones.
#include <immintrin.h>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstdlib>

namespace emulated {

inline void require_alignment(const void* address, std::uintptr_t alignment) {
  // The CPU raises a general-protection fault here.
  if (reinterpret_cast<std::uintptr_t>(address) % alignment != 0) __builtin_trap();
}

inline simde__m512i load_si512(const void* address) {
  require_alignment(address, 64);
  return simde_mm512_loadu_si512(address);
}

// The AVX-512 kernels stream through the AVX2 kernel's steps.
inline void stream_si256(void* address, simde__m256i value) {
  require_alignment(address, 32);
  simde_mm256_storeu_si256(static_cast<simde__m256i*>(address), value);
}

}  // namespace emulated

#undef _mm512_load_si512
#define _mm512_load_si512(address) emulated::load_si512(address)
#undef _mm256_stream_si256
#define _mm256_stream_si256(address, value) emulated::stream_si256(address, value)

#endif
