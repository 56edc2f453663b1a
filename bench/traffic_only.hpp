// Loops that move what a conversion moves (3 bytes read and 2 written per pixel) and do
// nearly nothing else: the memory limit a kernel is measured against.
#ifndef TINCTOR_BENCH_TRAFFIC_ONLY_HPP
#define TINCTOR_BENCH_TRAFFIC_ONLY_HPP

#include <cstddef>

namespace traffic {

// Whether this CPU runs the loops below.
bool supported();
// `pixels` a multiple of 32; `out` aligned to 32 bytes for the streaming loop.
void plain_stores(const unsigned char* in, unsigned char* out, std::size_t pixels);
void streaming_stores(const unsigned char* in, unsigned char* out, std::size_t pixels);
// Streaming, with the software prefetch of the kernels' block driver.
void prefetching_stores(const unsigned char* in, unsigned char* out, std::size_t pixels);

}  // namespace traffic

#endif
