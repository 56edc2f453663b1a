// What a palette costs on a 1024 x 1024 photograph: the census, the choice at 16 and 256
// entries, the mapping with each dither, and the whole of ci8 (census, choice and mapping),
// side by side in one run with a plain copy of the picture's pixels and its decode from PNG.
//
//   palette_speed [--picture=PATH.png] --benchmark_enable_random_interleaving=true
//       --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
//
// Without --picture, a photograph-like picture of 1024 x 1024 made here, written to TMPDIR
// (default /tmp) as palette_speed.png for the decode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/made_pictures.hpp"
#include "bench/picture_quality.hpp"
#include "palette/palette.hpp"

namespace {

using tinctor::dither_mode;
using tinctor::palette::colour_census;
using tinctor::palette::palette_mapper;
using tinctor::palette::texel_palette;

std::string path;
bench::rgba_picture picture;

void copy(benchmark::State& state) {
  std::vector<unsigned char> out(picture.rgba.size());
  for (auto _ : state) {
    std::memcpy(out.data(), picture.rgba.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void decode(benchmark::State& state) {
  for (auto _ : state) {
    std::string reason;
    const bench::rgba_picture p = bench::read_png_rgba(path, reason);
    benchmark::DoNotOptimize(p.rgba.data());
  }
}

void census(benchmark::State& state) {
  for (auto _ : state) {
    auto c = std::make_unique<colour_census>();
    c->add_rows(picture.rgba.data(), picture.width, picture.height);
    benchmark::DoNotOptimize(c.get());
  }
}

const colour_census& counted() {
  static const std::unique_ptr<colour_census> c = [] {
    auto made = std::make_unique<colour_census>();
    made->add_rows(picture.rgba.data(), picture.width, picture.height);
    return made;
  }();
  return *c;
}

void choose(benchmark::State& state) {
  const auto entries = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    texel_palette palette;
    if (!tinctor::palette::choose_palette(counted(), entries, palette)) state.SkipWithError("out of memory");
    benchmark::DoNotOptimize(palette.entries);
  }
}

void map(benchmark::State& state) {
  const auto dither = static_cast<dither_mode>(state.range(0));
  texel_palette palette;
  if (!tinctor::palette::choose_palette(counted(), 256, palette)) state.SkipWithError("out of memory");
  std::vector<unsigned char> indices(std::size_t{picture.width} * picture.height);
  for (auto _ : state) {
    palette_mapper mapper;
    if (!mapper.begin(picture.width, palette, dither)) state.SkipWithError("out of memory");
    mapper.rows(picture.rgba.data(), picture.height, indices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

// The whole of a colour-indexed texture from decoded rows: census, choice, mapping.
void indexed(benchmark::State& state) {
  const auto entries = static_cast<unsigned>(state.range(0));
  const auto dither = static_cast<dither_mode>(state.range(1));
  std::vector<unsigned char> indices(std::size_t{picture.width} * picture.height);
  for (auto _ : state) {
    auto c = std::make_unique<colour_census>();
    c->add_rows(picture.rgba.data(), picture.width, picture.height);
    texel_palette palette;
    palette_mapper mapper;
    if (!tinctor::palette::choose_palette(*c, entries, palette) || !mapper.begin(picture.width, palette, dither)) {
      state.SkipWithError("out of memory");
    }
    mapper.rows(picture.rgba.data(), picture.height, indices.data());
    benchmark::DoNotOptimize(indices.data());
  }
}

constexpr long none = static_cast<long>(dither_mode::none);
constexpr long ordered = static_cast<long>(dither_mode::ordered);
constexpr long diffuse = static_cast<long>(dither_mode::diffuse);

BENCHMARK(copy)->Unit(benchmark::kMillisecond);
BENCHMARK(decode)->Unit(benchmark::kMillisecond);
BENCHMARK(census)->Unit(benchmark::kMillisecond);
BENCHMARK(choose)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(map)->Arg(none)->Arg(ordered)->Arg(diffuse)->Unit(benchmark::kMillisecond);
BENCHMARK(indexed)->Args({256, none})->Args({256, diffuse})->Args({16, diffuse})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--picture=", 10) == 0) {
      path = argv[i] + 10;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (path.empty()) {
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/palette_speed.png";
    const std::string png = bench::encode_png(bench::photo_like(1024, 1024, 7));
    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (png.empty() || !out.flush()) {
      std::fprintf(stderr, "palette_speed: cannot write %s\n", path.c_str());
      return 2;
    }
  }
  std::string reason;
  picture = bench::read_png_rgba(path, reason);
  if (picture.rgba.empty()) {
    std::fprintf(stderr, "palette_speed: %s\n", reason.c_str());
    return 2;
  }
  std::printf("%s: %u x %u\n", path.c_str(), picture.width, picture.height);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
