#include "bench/picture_quality.hpp"

#include <png.h>

#include <cmath>
#include <cstdio>

namespace bench {

std::vector<double> blurred(const std::vector<unsigned char>& rgb, std::uint32_t width, std::uint32_t height) {
  const int radius = 4;
  double kernel[2 * radius + 1];
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-0.5 * i * i);
  for (double& k : kernel) k /= sum;
  const auto w = static_cast<long>(width);
  const auto h = static_cast<long>(height);
  auto clamp = [](long v, long n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
  std::vector<double> across(rgb.size());
  std::vector<double> out(rgb.size());
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      for (long c = 0; c < 3; ++c) {
        double v = 0;
        for (long i = -radius; i <= radius; ++i) {
          v += kernel[i + radius] * rgb[static_cast<std::size_t>(3 * (y * w + clamp(x + i, w)) + c)];
        }
        across[static_cast<std::size_t>(3 * (y * w + x) + c)] = v;
      }
    }
  }
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      for (long c = 0; c < 3; ++c) {
        double v = 0;
        for (long i = -radius; i <= radius; ++i) {
          v += kernel[i + radius] * across[static_cast<std::size_t>(3 * (clamp(y + i, h) * w + x) + c)];
        }
        out[static_cast<std::size_t>(3 * (y * w + x) + c)] = v;
      }
    }
  }
  return out;
}

template <typename A, typename B>
double psnr(const std::vector<A>& a, const std::vector<B>& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    squares += d * d;
  }
  const double mean = squares / static_cast<double>(a.size());
  return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

template double psnr(const std::vector<double>&, const std::vector<double>&);
template double psnr(const std::vector<unsigned char>&, const std::vector<unsigned char>&);

namespace {

struct png_reading {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~png_reading() { png_destroy_read_struct(&png, &info, nullptr); }
};

}  // namespace

// The samples as stored, as the importer takes them: no gamma applied, 16 bits scaled to 8,
// fewer than 8 bits and palettes expanded, grey to equal red, green and blue.
rgba_picture read_png_rgba(const std::string& path, std::string& reason) {
  rgba_picture picture;
  const std::size_t slash = path.find_last_of("/\\");
  picture.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = picture.name.rfind('.');
  if (dot != std::string::npos && dot > 0) picture.name.erase(dot);
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = "cannot open " + path;
    return picture;
  }
  png_reading r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (r.png != nullptr) r.info = png_create_info_struct(r.png);
  if (r.info == nullptr) {
    std::fclose(file);
    reason = "out of memory";
    return picture;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(r.png))) {
    std::fclose(file);
    reason = path + " cannot be decoded";
    picture.rgba.clear();
    return picture;
  }
  png_init_io(r.png, file);
  png_read_info(r.png, r.info);
  png_set_palette_to_rgb(r.png);
  png_set_expand_gray_1_2_4_to_8(r.png);
  png_set_tRNS_to_alpha(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  picture.width = png_get_image_width(r.png, r.info);
  picture.height = png_get_image_height(r.png, r.info);
  picture.rgba.resize(std::size_t{4} * picture.width * picture.height);
  rows.resize(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = &picture.rgba[std::size_t{4} * picture.width * y];
  png_read_image(r.png, rows.data());
  png_read_end(r.png, nullptr);
  std::fclose(file);
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    if (picture.rgba[i + 3] < 128) {
      picture.rgba[i] = picture.rgba[i + 1] = picture.rgba[i + 2] = picture.rgba[i + 3] = 0;
    } else {
      picture.rgba[i + 3] = 255;
    }
  }
  return picture;
}

}  // namespace bench
