// How close what the console shows comes to the art, as the quality programs measure it, and
// pictures with their transparency, read with libpng.
#ifndef TINCTOR_BENCH_PICTURE_QUALITY_HPP
#define TINCTOR_BENCH_PICTURE_QUALITY_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A Gaussian blur of sigma 1 pixel (about what the eye sees from a little way off) of RGB rows,
// the picture's edges repeated outwards.
std::vector<double> blurred(const std::vector<unsigned char>& rgb, std::uint32_t width, std::uint32_t height);

// The peak signal-to-noise ratio in dB of b against a, 99 where they are equal.
template <typename A, typename B>
double psnr(const std::vector<A>& a, const std::vector<B>& b);

struct rgba_picture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // 4 * width * height, top to bottom, alpha decided as the importer decides it (below half
  // transparent: 0, with black for its colour; otherwise 255)
  std::vector<unsigned char> rgba;
};

// Any PNG, taken to 8-bit RGBA by libpng; empty rgba with a reason when it cannot be read.
rgba_picture read_png_rgba(const std::string& path, std::string& reason);

}  // namespace bench

#endif
