// Throughput of every kernel this CPU supports, and of the dispatched one ("auto"), beside
// loops that only move the same bytes (3 read and 2 written per pixel; bench/traffic_only.cpp
// lists the ways): bytes per second of input. At the end, each kernel's throughput as a
// fraction of the fastest of those loops at the same size, its memory limit, and which loop
// that was.
//
//   tinctor_bench [--sizes=BYTES,BYTES...] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "texel/kernel_table.hpp"
#include "texel/packing.hpp"
#include "traffic_only.hpp"

namespace {

// Touched once up front, so that no benchmark pays for first-touch page faults.
struct buffers {
  explicit buffers(std::size_t input_bytes)
      : source(input_bytes), texels(input_bytes / 3 * 2 + 64) {
    std::uint32_t x = 12345;
    for (unsigned char& b : source) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<unsigned char>(x >> 24);
    }
  }
  // Where the loops write: the first cache line boundary, where the kernels' streaming
  // stores start too.
  unsigned char* aligned_texels() {
    const auto address = reinterpret_cast<std::uintptr_t>(texels.data());
    return texels.data() + (64 - address % 64) % 64;
  }
  std::vector<unsigned char> source, texels;
};

buffers& buffers_for(std::size_t input_bytes) {
  // One set per size, kept across benchmarks; the largest is 512 MiB in, about 0.9 GiB in all.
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

void run_traffic(benchmark::State& state, traffic::move_function move, std::size_t bytes) {
  buffers& b = buffers_for(bytes);
  const std::size_t pixels = bytes / 3 / 64 * 64;
  for (auto _ : state) {
    move(b.source.data(), b.aligned_texels(), pixels);
    benchmark::DoNotOptimize(b.texels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(3 * pixels));
}

// The console report, then the table of fractions: one line per size and kernel.
class limit_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // A median of repetitions wins over single runs of the same benchmark.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (median || medians_.count(name) == 0) rates_[name] = rate->second.value;
      if (median) medians_[name] = true;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-28s %12s %12s  %s\n", "kernel/size", "GB/s in", "of limit", "limit");
    // By size, then by kernel.
    std::map<std::pair<unsigned long long, std::string>, double> conversions;
    for (const auto& [name, rate] : rates_) {
      if (name.compare(0, 8, "convert/") != 0) continue;
      conversions[{std::strtoull(name.substr(name.rfind('/') + 1).c_str(), nullptr, 10), name}] = rate;
    }
    for (const auto& [key, rate] : conversions) {
      const std::string& name = key.second;
      const std::string size = name.substr(name.rfind('/') + 1);
      double limit = 0;
      std::string fastest = "-";
      for (const auto& [loop, loop_rate] : rates_) {
        if (loop.compare(0, 8, "traffic/") != 0 || loop.substr(loop.rfind('/') + 1) != size) continue;
        if (loop_rate <= limit) continue;
        limit = loop_rate;
        fastest = loop.substr(8, loop.rfind('/') - 8);
      }
      std::printf("%-28s %12.2f %12.2f  %s\n", name.substr(8).c_str(), rate / 1e9,
                  limit > 0 ? rate / limit : 0.0, fastest.c_str());
    }
  }

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_;
};

std::vector<std::size_t> sizes_from(int& argc, char** argv) {
  // In L2 (64 KiB, and 192 KiB: one piece of a run), in L3, and in main memory.
  std::vector<std::size_t> sizes = {std::size_t{64} << 10, std::size_t{192} << 10, std::size_t{1} << 20,
                                    std::size_t{64} << 20, std::size_t{512} << 20};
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
    const traffic::loop_table loops = traffic::loops();
    for (std::size_t i = 0; i < loops.count; ++i) {
      benchmark::RegisterBenchmark(("traffic/" + std::string(loops.entries[i].name) + "/" + size).c_str(),
                                   run_traffic, loops.entries[i].move, bytes);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  limit_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
