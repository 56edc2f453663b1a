// The implementations behind convert_pixels, one per instruction set, each in a file of its
// own compiled with just that instruction set's flags. Only dispatch.cpp picks among them.
#ifndef TINCTOR_TEXEL_KERNELS_HPP
#define TINCTOR_TEXEL_KERNELS_HPP

#include <cstddef>
#include <cstdint>

namespace texel::detail {

// The reference every other kernel must match byte for byte; also their tail.
void convert_scalar(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count);

void convert_ssse3(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count);
void convert_avx2(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count);
void convert_avx512bw(const unsigned char* source, unsigned char* texels,
                      std::int32_t pixel_count);
void convert_avx512vbmi(const unsigned char* source, unsigned char* texels,
                        std::int32_t pixel_count);
void convert_neon(const unsigned char* source, unsigned char* texels, std::int32_t pixel_count);

// From this many texel bytes on, the output no longer fits the caches, so the wide kernels
// store around them: that saves reading each destination line in before overwriting it.
constexpr std::size_t streaming_store_threshold = std::size_t{4} << 20;

// How far ahead of the loads the wide kernels prefetch when streaming: from main memory a
// single core's own prefetchers fall short of the bandwidth there is. Each source line is
// prefetched 5 KiB ahead, and one line of each source and texel page 10 KiB ahead, so that a
// page's address translation is done before the line prefetches reach it. On Zen 5 this
// took the kernels at 512 MiB from 0.83-0.96 to 0.96-1.04 of the fastest loop that only
// moves the bytes, against each source line 8 KiB ahead and the texel pages alone
// (bench/tinctor_bench, three runs; docs/measurements.md lists what else was tried).
constexpr std::size_t line_prefetch_distance = std::size_t{5} << 10;
constexpr std::size_t page_prefetch_distance = std::size_t{10} << 10;

}  // namespace texel::detail

#endif
