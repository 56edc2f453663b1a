// How close each mode of the importer's toner comes to the art, as the console shows it.
//
//   dither_quality [--write=FOLDER] [PICTURE.png ...]
//
// On a gradient and a photograph-like picture made here, and on the PNG pictures named: the
// PSNR of the difference between the original and what the console shows (each component
// truncated to its top five bits v, shown as v << 3 | v >> 2), after a Gaussian blur of one
// pixel's sigma (about what the eye sees from a little way off), and plainly beside it. The
// modes: truncation (TINCTOR alone), the nearest level, the ordered and diffused dithers; as
// the yardstick a plain 8 x 8 Bayer dither to 32 evenly spaced levels, and Floyd and
// Steinberg's diffusion in floating point, against which the toner's kernel was chosen. Exits 1 when a
// picture misses a target: diffusion 12 dB over truncation, ordered at least the yardstick.
// --write puts each picture in FOLDER as NAME.png, and its toned source (TINCTOR's 24-bit input)
// as NAME-MODE.raw, for tinctor-preview by way of TINCTOR.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/made_pictures.hpp"
#include "bench/picture_quality.hpp"
#include "import/dither.hpp"

namespace {

using bench::blurred;
using bench::psnr;
using bench::rgb_picture;
using tinctor::dither_mode;
using tinctor::rounding;
using tinctor::shown_level;

// The toner's output as the console shows it: TINCTOR keeps the top five bits.
std::vector<unsigned char> as_shown(const std::vector<unsigned char>& source) {
  std::vector<unsigned char> out(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) out[i] = static_cast<unsigned char>(shown_level(source[i] >> 3u));
  return out;
}

std::vector<unsigned char> toned(const rgb_picture& p, const tinctor::tone_settings& settings) {
  std::vector<unsigned char> rgba(std::size_t{4} * p.width * p.height);
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + static_cast<std::size_t>(c)] = p.rgb[3 * i + static_cast<std::size_t>(c)];
    rgba[4 * i + 3] = 255;
  }
  std::vector<unsigned char> out(p.rgb.size());
  tinctor::pixel_toner toner;
  if (!toner.begin(p.width, settings)) return {};
  toner.rows(rgba.data(), p.height, out.data());
  return out;
}

// The yardstick: the same matrix, thresholds (t + 1/2) / 64 against the place of the component
// between 32 evenly spaced levels k * 255 / 31. The level k chosen is what the console shows as
// k << 3 | k >> 2 (its 8-bit value round(k * 255 / 31) has k as its top bits).
std::vector<unsigned char> even_levels_bayer(const rgb_picture& p) {
  std::vector<unsigned char> out(p.rgb.size());
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const unsigned threshold = tinctor::ordered_threshold(x, y);
      for (unsigned c = 0; c < 3; ++c) {
        const std::size_t i = 3 * (std::size_t{y} * p.width + x) + c;
        const unsigned scaled = p.rgb[i] * 31u;  // the component in 255ths of a level
        unsigned k = scaled / 255;
        if ((scaled % 255) * 128 > (2 * threshold + 1) * 255) ++k;
        out[i] = static_cast<unsigned char>(std::lround(k * 255.0 / 31));
      }
    }
  }
  return out;
}

// Floyd and Steinberg's weights, in floating point, to the shown levels, serpentine: the kernel
// the toner's diffusion was measured against (its weights measured better on every picture).
std::vector<unsigned char> floyd_steinberg(const rgb_picture& p) {
  const long w = p.width;
  const long h = p.height;
  std::vector<double> error(p.rgb.size() + 3 * static_cast<std::size_t>(w) + 6, 0.0);
  auto at = [&](long x, long y, long c) -> double& { return error[static_cast<std::size_t>(3 * ((y % 2) * w + x + 1) + c)]; };
  std::vector<unsigned char> out(p.rgb.size());
  for (long y = 0; y < h; ++y) {
    const long d = y % 2 == 0 ? 1 : -1;
    for (long i = 0; i < w; ++i) {
      const long x = d > 0 ? i : w - 1 - i;
      for (long c = 0; c < 3; ++c) {
        const std::size_t index = static_cast<std::size_t>(3 * (y * w + x) + c);
        double target = p.rgb[index] + at(x, y, c);
        at(x, y, c) = 0;
        target = target < 0 ? 0 : target > 255 ? 255 : target;
        unsigned best = 0;
        for (unsigned v = 1; v < 32; ++v) {
          if (std::fabs(target - shown_level(v)) <= std::fabs(target - shown_level(best))) best = v;
        }
        out[index] = static_cast<unsigned char>(shown_level(best));
        const double e = target - shown_level(best);
        // One row of error each for this row and the next, with a place at either end.
        if (x + d >= 0 && x + d < w) at(x + d, y, c) += e * 7 / 16;
        if (y + 1 < h) {
          if (x - d >= 0 && x - d < w) at(x - d, y + 1, c) += e * 3 / 16;
          at(x, y + 1, c) += e * 5 / 16;
          if (x + d >= 0 && x + d < w) at(x + d, y + 1, c) += e * 1 / 16;
        }
      }
    }
  }
  return out;
}

enum class made_by { toner, even_levels_bayer, floyd_steinberg };

struct mode {
  const char* name;
  made_by maker;
  tinctor::tone_settings settings;
};

const mode modes[] = {
    {"truncate", made_by::toner, {dither_mode::none, rounding::truncate}},
    {"nearest", made_by::toner, {dither_mode::none, rounding::nearest}},
    {"ordered", made_by::toner, {dither_mode::ordered, rounding::truncate}},
    {"diffuse", made_by::toner, {dither_mode::diffuse, rounding::truncate}},
    {"bayer-even", made_by::even_levels_bayer, {}},
    {"floyd-steinberg", made_by::floyd_steinberg, {}},
};
constexpr int mode_count = sizeof modes / sizeof modes[0];

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder;
  std::vector<rgb_picture> pictures = {bench::gradient(256, 128), bench::photo_like(256, 256, 7),
                                       bench::photo_like(128, 128, 7)};
  // The README's example, small enough to show enlarged.
  pictures.back().name = "photo-like-small";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--write=", 8) == 0) {
      folder = argv[i] + 8;
      continue;
    }
    std::string reason;
    pictures.push_back(bench::read_png(argv[i], reason));
    if (pictures.back().rgb.empty()) {
      std::fprintf(stderr, "dither_quality: %s\n", reason.c_str());
      return 2;
    }
  }
  std::printf("PSNR in dB, blurred (sigma 1 pixel) / plain, of what the console shows:\n\n");
  std::printf("| picture | size |");
  for (const mode& m : modes) std::printf(" %s |", m.name);
  std::printf(" targets |\n|---|---|");
  for (int i = 0; i < mode_count; ++i) std::printf("---|");
  std::printf("---|\n");
  bool all_met = true;
  for (const rgb_picture& p : pictures) {
    const std::vector<double> original = blurred(p.rgb, p.width, p.height);
    double blurred_db[mode_count];
    std::printf("| %s | %u x %u |", p.name.c_str(), p.width, p.height);
    for (int i = 0; i < mode_count; ++i) {
      const std::vector<unsigned char> source = modes[i].maker == made_by::even_levels_bayer ? even_levels_bayer(p)
                                                : modes[i].maker == made_by::floyd_steinberg ? floyd_steinberg(p)
                                                                                              : toned(p, modes[i].settings);
      if (source.empty()) {
        std::fprintf(stderr, "dither_quality: out of memory\n");
        return 2;
      }
      const std::vector<unsigned char> seen = as_shown(source);
      blurred_db[i] = psnr(original, blurred(seen, p.width, p.height));
      std::printf(" %.1f / %.1f |", blurred_db[i], psnr(p.rgb, seen));
      if (!folder.empty() && modes[i].maker == made_by::toner &&
          !write_file(folder + "/" + p.name + "-" + modes[i].name + ".raw", source)) {
        std::fprintf(stderr, "dither_quality: cannot write into %s\n", folder.c_str());
        return 2;
      }
    }
    if (!folder.empty()) {
      const std::string png = bench::encode_png(p);
      if (png.empty() || !write_file(folder + "/" + p.name + ".png", std::vector<unsigned char>(png.begin(), png.end()))) {
        std::fprintf(stderr, "dither_quality: cannot write into %s\n", folder.c_str());
        return 2;
      }
    }
    // A picture already on the shown levels (truncation exact) has nothing to gain.
    const bool exact = blurred_db[0] >= 99;
    const bool diffuse_met = exact || blurred_db[3] >= blurred_db[0] + 12;
    const bool ordered_met = blurred_db[2] >= blurred_db[4];
    all_met = all_met && diffuse_met && ordered_met;
    if (exact) {
      std::printf(" already on the levels; diffuse exact, ordered %+.1f dB%s |\n", blurred_db[2] - blurred_db[4],
                  ordered_met ? "" : " (missed)");
    } else {
      std::printf(" diffuse %+.1f dB%s, ordered %+.1f dB%s |\n", blurred_db[3] - blurred_db[0],
                  diffuse_met ? "" : " (missed)", blurred_db[2] - blurred_db[4], ordered_met ? "" : " (missed)");
    }
  }
  return all_met ? 0 : 1;
}
