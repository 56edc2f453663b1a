// Pictures the dither's benchmarks make for themselves, and PNG files read and written with
// libpng, shared by the quality measurement and the speed benchmark.
#ifndef TINCTOR_BENCH_MADE_PICTURES_HPP
#define TINCTOR_BENCH_MADE_PICTURES_HPP

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct rgb_picture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<unsigned char> rgb;  // 3 * width * height, top to bottom
};

// Smooth ramps in each channel and a grey one, the case where truncation bands worst.
rgb_picture gradient(std::uint32_t width, std::uint32_t height);

// A photograph's look: a sky of soft noise over a shaded ground, lit spheres with their shadows,
// and a little grain. The same pixels for the same seed.
rgb_picture photo_like(std::uint32_t width, std::uint32_t height, std::uint64_t seed);

// The picture in TINCTOR's source form (through the importer's decode, dark pixels kept as they
// are); empty rgb with a reason when it cannot be read.
rgb_picture read_png(const std::string& path, std::string& reason);

// The picture as a PNG file in memory (RGB, 8 bits, zlib's default level); empty on failure.
std::string encode_png(const rgb_picture& picture);

}  // namespace bench

#endif
