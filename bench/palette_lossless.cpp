// The colour-indexed formats without loss where the colours fit.
//
//   palette_lossless [--round=nearest] PICTURE.png ...
//
// Every picture named whose rgba16 texels (each component truncated to its top five bits, or
// with --round=nearest taken to the level shown nearest to it, of two as near the brighter; the
// transparent texel 0) have at most 16 distinct values goes to a 16-entry palette, and every one
// with at most 256 to a 256-entry palette; each is mapped without dither and looked up again,
// and must give exactly its rgba16 texels. Prints how many pictures were read, how many fit and
// how many came back exactly; exits 1 when any did not, naming it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/picture_quality.hpp"
#include "palette/palette.hpp"

namespace {

unsigned level_of(unsigned value, tinctor::rounding round) {
  if (round == tinctor::rounding::truncate) return value >> 3;
  unsigned best = 0;
  for (unsigned v = 1; v < 32; ++v) {
    const int d = static_cast<int>(tinctor::shown_level(v)) - static_cast<int>(value);
    const int b = static_cast<int>(tinctor::shown_level(best)) - static_cast<int>(value);
    if (d * d <= b * b) best = v;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  tinctor::rounding round = tinctor::rounding::truncate;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--round=nearest") {
    round = tinctor::rounding::nearest;
    first = 2;
  }
  unsigned read = 0;
  unsigned fit[2] = {0, 0};
  unsigned exact[2] = {0, 0};
  const unsigned sizes[2] = {16, 256};
  for (int a = first; a < argc; ++a) {
    std::string reason;
    const bench::rgba_picture p = bench::read_png_rgba(argv[a], reason);
    if (p.rgba.empty()) {
      std::fprintf(stderr, "palette_lossless: %s\n", reason.c_str());
      return 2;
    }
    ++read;
    std::vector<std::uint16_t> texels(std::size_t{p.width} * p.height);
    for (std::size_t i = 0; i < texels.size(); ++i) {
      const unsigned char* px = &p.rgba[4 * i];
      texels[i] = px[3] == 0 ? 0
                             : static_cast<std::uint16_t>(level_of(px[0], round) << 11 | level_of(px[1], round) << 6 |
                                                          level_of(px[2], round) << 1 | 1u);
    }
    std::vector<std::uint16_t> distinct = texels;
    std::sort(distinct.begin(), distinct.end());
    const auto colours = static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    auto census = std::make_unique<tinctor::palette::colour_census>(round);
    census->add_rows(p.rgba.data(), p.width, p.height);
    for (unsigned s = 0; s < 2; ++s) {
      if (colours > sizes[s]) continue;
      ++fit[s];
      tinctor::palette::texel_palette palette;
      tinctor::palette::palette_mapper mapper;
      std::vector<unsigned char> indices(texels.size());
      if (!tinctor::palette::choose_palette(*census, sizes[s], palette) ||
          !mapper.begin(p.width, palette, tinctor::dither_mode::none)) {
        std::fprintf(stderr, "palette_lossless: out of memory\n");
        return 2;
      }
      mapper.rows(p.rgba.data(), p.height, indices.data());
      std::size_t differ = 0;
      for (std::size_t i = 0; i < texels.size(); ++i) differ += palette.entries[indices[i]] != texels[i] ? 1u : 0u;
      if (differ == 0) {
        ++exact[s];
      } else {
        std::printf("%s: %zu of %zu texels differ with %u entries\n", argv[a], differ, texels.size(), sizes[s]);
      }
    }
  }
  for (unsigned s = 0; s < 2; ++s) {
    std::printf("%u pictures, %u with at most %u distinct rgba16 texels: %u back exactly through %u entries\n", read,
                fit[s], sizes[s], exact[s], sizes[s]);
  }
  return exact[0] == fit[0] && exact[1] == fit[1] ? 0 : 1;
}
