// Loops that move what a conversion moves (3 bytes read and 2 written per pixel) and do
// nearly nothing else: the memory limit a kernel is measured against. The fastest of them at
// each size is the limit, so each way a loop could move the bytes faster is one of them.
#ifndef TINCTOR_BENCH_TRAFFIC_ONLY_HPP
#define TINCTOR_BENCH_TRAFFIC_ONLY_HPP

#include <cstddef>

namespace traffic {

// `pixels` a multiple of 64; `out` aligned to 64 bytes.
using move_function = void (*)(const unsigned char* in, unsigned char* out, std::size_t pixels);

struct loop {
  const char* name;
  move_function move;
};

struct loop_table {
  const loop* entries;
  std::size_t count;
};

// The loops this CPU runs.
loop_table loops();

}  // namespace traffic

#endif
