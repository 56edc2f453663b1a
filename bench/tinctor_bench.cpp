// Throughput of every kernel this CPU supports, and of the dispatched one ("auto"), beside
// memcpy of the same input bytes: bytes per second of input, whole pixels converted.
//
//   tinctor_bench [--sizes=BYTES,BYTES...] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "texel/packing.hpp"

namespace {

// Touched once up front, so that no benchmark pays for first-touch page faults.
struct buffers {
  explicit buffers(std::size_t input_bytes)
      : source(input_bytes), texels(input_bytes / 3 * 2 + 64), copy(input_bytes) {
    std::uint32_t x = 12345;
    for (unsigned char& b : source) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(x >> 24);
    }
  }
  std::vector<unsigned char> source, texels, copy;
};

buffers& buffers_for(std::size_t input_bytes) {
  // One set per size, kept across benchmarks; the largest is 512 MiB in, about 1.2 GiB in all.
  static std::vector<std::pair<std::size_t, buffers*>> made;
  for (auto& [size, b] : made) {
    if (size == input_bytes) return *b;
  }
  made.emplace_back(input_bytes, new buffers(input_bytes));
  return *made.back().second;
}

void run_convert(benchmark::State& state, texel::convert_function convert, std::size_t bytes) {
  buffers& b = buffers_for(bytes);
  const auto pixels = static_cast<std::int32_t>(bytes / 3);
  for (auto _ : state) {
    convert(b.source.data(), b.texels.data(), pixels);
    benchmark::DoNotOptimize(b.texels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void run_memcpy(benchmark::State& state, std::size_t bytes) {
  buffers& b = buffers_for(bytes);
  for (auto _ : state) {
    std::memcpy(b.copy.data(), b.source.data(), bytes);
    benchmark::DoNotOptimize(b.copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

std::vector<std::size_t> sizes_from(int& argc, char** argv) {
  std::vector<std::size_t> sizes = {std::size_t{1} << 20, std::size_t{64} << 20,
                                    std::size_t{512} << 20};
  const std::string flag = "--sizes=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    sizes.clear();
    std::size_t at = flag.size();
    while (at < arg.size()) {
      std::size_t end = arg.find(',', at);
      if (end == std::string::npos) end = arg.size();
      sizes.push_back(std::strtoull(arg.substr(at, end - at).c_str(), nullptr, 10));
      at = end + 1;
    }
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    --i;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::size_t> sizes = sizes_from(argc, argv);
  const texel::kernel_table table = texel::kernels();
  for (const std::size_t bytes : sizes) {
    const std::string size = std::to_string(bytes);
    for (std::size_t i = 0; i < table.count; ++i) {
      const texel::kernel& k = table.entries[i];
      if (!k.supported) continue;
      benchmark::RegisterBenchmark(("convert/" + std::string(k.name) + "/" + size).c_str(),
                                   run_convert, k.convert, bytes);
    }
    benchmark::RegisterBenchmark(("convert/auto/" + size).c_str(), run_convert,
                                 texel::convert_pixels, bytes);
    benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), run_memcpy, bytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
