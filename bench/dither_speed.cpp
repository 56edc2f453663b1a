// What the importer's toner costs beside an import: a 4096 x 4096 photograph-like PNG decoded and
// stored as tinctor-import does (the decode from memory, the rows into the safe store, committed),
// without and with each mode of the toner between the two; and the toner alone on those rows.
//
//   dither_speed --benchmark_enable_random_interleaving=true --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true [--side=4096]
//   dither_speed --write-png=PATH [--side=4096]     (only writes the picture)
//
// The destination goes in TMPDIR (default /tmp). Compare the medians of import/toned_* with
// import/plain, measured side by side in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/made_pictures.hpp"
#include "import/decode_picture.hpp"
#include "import/dither.hpp"
#include "store/store.hpp"

namespace {

using tinctor::dither_mode;
using tinctor::rounding;

std::uint32_t side = 4096;

const bench::rgb_picture& picture() {
  static const bench::rgb_picture p = bench::photo_like(side, side, 7);
  return p;
}

const std::string& png() {
  static const std::string file = bench::encode_png(picture());
  return file;
}

std::string destination() {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/dither_speed.raw";
}

// The importer's path from decoded rows to the store, with the toner between them when asked.
class store_sink final : public tinctor::picture_sink {
 public:
  store_sink(const char* path, const tinctor::tone_settings* settings) : path_(path), settings_(settings) {}
  bool begin(const tinctor::picture_facts& facts) override {
    width_ = facts.width;
    if (settings_ != nullptr) {
      if (!toner_.begin(width_, *settings_)) return false;
    }
    return store_.open(path_) == tinctor::store_result::done;
  }
  bool rows(const unsigned char* ready, std::uint32_t count) override {
    const std::size_t pixels = std::size_t{width_} * count;
    toned_.resize(3 * pixels);
    if (settings_ == nullptr) {
      for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&toned_[3 * i], &ready[4 * i], 3);
      return store_.write(toned_.data(), 3 * pixels);
    }
    // The decode gives the toner's input with its alpha; here every pixel is opaque.
    rgba_.resize(4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      std::memcpy(&rgba_[4 * i], &ready[4 * i], 3);
      rgba_[4 * i + 3] = 255;
    }
    toner_.rows(rgba_.data(), count, toned_.data());
    return store_.write(toned_.data(), 3 * pixels);
  }
  bool commit() { return store_.commit() == tinctor::store_result::done; }

 private:
  const char* path_;
  const tinctor::tone_settings* settings_;
  tinctor::pixel_toner toner_;
  tinctor::destination_store store_;
  std::uint32_t width_ = 0;
  std::vector<unsigned char> rgba_;
  std::vector<unsigned char> toned_;
};

void import(benchmark::State& state, const tinctor::tone_settings* settings) {
  const std::string& file = png();
  const std::string path = destination();
  for (auto _ : state) {
    store_sink sink(path.c_str(), settings);
    tinctor::decode_report report;
    const auto result = tinctor::decode_picture(reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                                                tinctor::decode_settings{}, sink, report);
    if (result != tinctor::decode_result::done || !sink.commit()) {
      state.SkipWithError("the import failed");
      break;
    }
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * side * side);
}

void tone_only(benchmark::State& state, const tinctor::tone_settings settings) {
  const bench::rgb_picture& p = picture();
  const std::size_t pixels = std::size_t{p.width} * p.height;
  std::vector<unsigned char> rgba(4 * pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::memcpy(&rgba[4 * i], &p.rgb[3 * i], 3);
    rgba[4 * i + 3] = 255;
  }
  std::vector<unsigned char> out(3 * pixels);
  for (auto _ : state) {
    tinctor::pixel_toner toner;
    if (!toner.begin(p.width, settings)) {
      state.SkipWithError("out of memory");
      break;
    }
    // In pieces of 16 rows, as the decode hands them over.
    for (std::uint32_t y = 0; y < p.height; y += 16) {
      const std::uint32_t count = p.height - y < 16 ? p.height - y : 16;
      toner.rows(&rgba[4 * std::size_t{p.width} * y], count, &out[3 * std::size_t{p.width} * y]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * side * side);
}

const struct {
  const char* name;
  tinctor::tone_settings settings;
} modes[] = {
    {"nearest", {dither_mode::none, rounding::nearest}},
    {"ordered", {dither_mode::ordered, rounding::truncate}},
    {"diffuse", {dither_mode::diffuse, rounding::truncate}},
};

}  // namespace

int main(int argc, char** argv) {
  const char* png_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--side=", 7) == 0) side = static_cast<std::uint32_t>(std::strtoul(argv[i] + 7, nullptr, 10));
    if (std::strncmp(argv[i], "--write-png=", 12) == 0) png_path = argv[i] + 12;
  }
  // Only the picture, for timing the importer itself (bench/dither_import.sh).
  if (png_path != nullptr) {
    std::FILE* file = std::fopen(png_path, "wb");
    const bool written = file != nullptr && !png().empty() && std::fwrite(png().data(), 1, png().size(), file) == png().size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "dither_speed: cannot write %s\n", png_path);
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  std::fprintf(stderr, "making a %u x %u picture and its PNG file...\n", side, side);
  std::fprintf(stderr, "%zu bytes of PNG\n", png().size());
  benchmark::RegisterBenchmark("import/plain", import, nullptr)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const auto& m : modes) {
    benchmark::RegisterBenchmark((std::string("import/toned_") + m.name).c_str(), import, &m.settings)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const auto& m : modes) {
    benchmark::RegisterBenchmark((std::string("tone_only/") + m.name).c_str(), tone_only, m.settings)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
