#include "bench/made_pictures.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "import/decode_picture.hpp"

namespace bench {

namespace {

// The finishing steps of SplitMix64. Each step can be undone, so different inputs give different
// outputs; the unsigned products are meant to wrap.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

// A number in [0, 1) for a lattice point.
double lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  // y is hashed with the seed before x joins it, so (x, y) and (y, x) give unrelated values, which
  // the grain in photo_like needs.
  const std::uint64_t h = mix(static_cast<std::uint64_t>(x) * 0x9e3779b97f4a7c15u ^
                              mix(static_cast<std::uint64_t>(y) + seed * 0x632be59bd9b4e019u));
  // The top 53 bits over 2^53: a double holds them exactly, so the largest result stays below 1.
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

// Slope zero at both 0 and 1, so neighbouring noise cells join without a crease; 0.25 gives
// 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise of a few octaves, about 0..1, its largest features `cell` pixels across.
double soft_noise(double x, double y, double cell, std::uint64_t seed) {
  double sum = 0;
  double weight = 0.5;
  double total = 0;
  // Stops before cells get smaller than two pixels: from 21.3 the octaves are 21.3, 10.7, 5.3 and
  // 2.7, four and not five.
  for (int octave = 0; octave < 5 && cell >= 2; ++octave, cell /= 2, weight /= 2) {
    const double fx = x / cell;
    const double fy = y / cell;
    const auto ix = static_cast<std::int64_t>(std::floor(fx));
    const auto iy = static_cast<std::int64_t>(std::floor(fy));
    const double tx = smooth(fx - static_cast<double>(ix));
    const double ty = smooth(fy - static_cast<double>(iy));
    // A seed of its own for each octave, or all would share the same lattice values near the
    // origin.
    const std::uint64_t s = seed + static_cast<std::uint64_t>(octave) * 1000003u;
    const double top = lattice(ix, iy, s) * (1 - tx) + lattice(ix + 1, iy, s) * tx;
    const double bottom = lattice(ix, iy + 1, s) * (1 - tx) + lattice(ix + 1, iy + 1, s) * tx;
    sum += weight * (top * (1 - ty) + bottom * ty);
    total += weight;
  }
  // Dividing by the weights used keeps the range the same however many octaves ran; a cell below 2
  // at the start gives a flat 0.5.
  return total > 0 ? sum / total : 0.5;
}

// Clamps before converting, since highlights and grain can leave the byte range: -3 becomes 0,
// 254.6 becomes 255.
unsigned char to_byte(double value) {
  return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, value))));
}

struct sphere {
  double x, y, radius;
  double colour[3];
};

}  // namespace

rgb_picture gradient(std::uint32_t width, std::uint32_t height) {
  rgb_picture p;
  p.name = "gradient";
  p.width = width;
  p.height = height;
  p.rgb.resize(std::size_t{3} * width * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Dividing by width - 1 makes the last column reach exactly 255; a single column would
      // divide by zero, hence the test.
      const double u = width > 1 ? static_cast<double>(x) / (width - 1) : 0;
      const double v = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
      unsigned char* px = &p.rgb[3 * (std::size_t{y} * width + x)];
      // Four bands: grey, then red, green and blue ramps over slow ramps of the others.
      const int band = static_cast<int>(v * 4 > 3.999 ? 3 : v * 4);
      const double ramp = 255 * u;
      // Runs from 40 to 100 over the whole height, not afresh in each band.
      const double slow = 40 + 60 * v;
      px[0] = to_byte(band == 0 || band == 1 ? ramp : slow);
      px[1] = to_byte(band == 0 || band == 2 ? ramp : slow * 0.8);
      px[2] = to_byte(band == 0 || band == 3 ? ramp : 255 - slow);
    }
  }
  return p;
}

rgb_picture photo_like(std::uint32_t width, std::uint32_t height, std::uint64_t seed) {
  rgb_picture p;
  p.name = "photo-like";
  p.width = width;
  p.height = height;
  p.rgb.resize(std::size_t{3} * width * height);
  const double w = width;
  const double h = height;
  const double horizon = 0.55 * h;
  std::vector<sphere> spheres;
  for (int i = 0; i < 5; ++i) {
    sphere s{};
    // The second lattice coordinate picks the property (1 radius, 2 and 3 place, 4 to 6 colour),
    // so each is drawn independently. Radii are 0.07 to 0.16 of the width.
    s.radius = (0.07 + 0.09 * lattice(i, 1, seed)) * w;
    s.x = (0.12 + 0.76 * lattice(i, 2, seed)) * w;
    s.y = horizon + (0.1 + 0.3 * lattice(i, 3, seed)) * h - s.radius * 0.6;
    for (int c = 0; c < 3; ++c) s.colour[c] = 60 + 190 * lattice(i, 4 + c, seed);
    spheres.push_back(s);
  }
  // Nearer spheres (lower in the picture) drawn last.
  std::sort(spheres.begin(), spheres.end(), [](const sphere& a, const sphere& b) { return a.y < b.y; });
  // Already of unit length (0.2304 + 0.36 + 0.4096 = 1), so its product with a unit normal is a
  // cosine. y grows downwards, so the light comes from the upper left, towards the viewer's side.
  const double light[3] = {-0.48, -0.6, 0.64};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double fx = x;
      const double fy = y;
      double colour[3];
      if (fy < horizon) {
        // Sky: deep blue at the top to a pale horizon, with soft clouds.
        const double t = fy / horizon;
        // Stretching y by 2.5 makes clouds wider than tall. Noise up to 0.5 is clear sky; 0.7
        // gives 0.4, which moves the colour 32% of the way to 245.
        const double cloud = std::max(0.0, soft_noise(fx, fy * 2.5, w / 3, seed + 11) - 0.5) * 2;
        const double sky[3] = {70 + 120 * t, 120 + 90 * t, 200 + 35 * t};
        for (int c = 0; c < 3; ++c) colour[c] = sky[c] + (245 - sky[c]) * cloud * 0.8;
      } else {
        // Ground: a lit field, darker towards the viewer, with a soft texture.
        const double t = (fy - horizon) / (h - horizon);
        const double texture = soft_noise(fx, fy, w / 6, seed + 23);
        const double ground[3] = {120 - 50 * t, 135 - 45 * t, 70 - 30 * t};
        for (int c = 0; c < 3; ++c) colour[c] = ground[c] * (0.75 + 0.5 * texture);
        // Soft shadows to the lower right of each sphere's foot.
        for (const sphere& s : spheres) {
          const double dx = (fx - (s.x + 0.5 * s.radius)) / (1.3 * s.radius);
          const double dy = (fy - (s.y + 0.85 * s.radius)) / (0.35 * s.radius);
          // Squared distance in units of the ellipse's half-axes, so 1 is the shadow's rim.
          const double d = dx * dx + dy * dy;
          if (d < 1) {
            // The factor is 0.45 at the centre and reaches 1 at the rim, so no edge shows;
            // overlapping shadows multiply.
            for (double& c : colour) c *= 1 - 0.55 * smooth(1 - d);
          }
        }
      }
      for (const sphere& s : spheres) {
        const double dx = (fx - s.x) / s.radius;
        const double dy = (fy - s.y) / s.radius;
        const double d = dx * dx + dy * dy;
        if (d >= 1) continue;
        // The unit sphere's normal facing the viewer; the test above keeps the root's argument
        // positive.
        const double n[3] = {dx, dy, std::sqrt(1 - d)};
        const double lit = std::max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
        // Blinn's highlight with the viewer straight ahead.
        double half[3] = {light[0], light[1], light[2] + 1};
        const double length = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
        for (double& c : half) c /= length;
        const double shine = std::pow(std::max(0.0, n[0] * half[0] + n[1] * half[1] + n[2] * half[2]), 40);
        // Edges blended over a pixel, as a lens would.
        const double cover = std::min(1.0, (1 - std::sqrt(d)) * s.radius);
        for (int c = 0; c < 3; ++c) {
          // May pass 255 in a highlight; it is left unclamped until to_byte.
          const double shaded = s.colour[c] * (0.18 + 0.82 * lit) + 200 * shine;
          colour[c] = colour[c] * (1 - cover) + shaded * cover;
        }
      }
      unsigned char* px = &p.rgb[3 * (std::size_t{y} * width + x)];
      for (int c = 0; c < 3; ++c) {
        // Grain of about half a level, as a camera's.
        const double grain = (lattice(x, y, seed * 3 + static_cast<std::uint64_t>(c)) +
                              lattice(y, x, seed * 5 + static_cast<std::uint64_t>(c)) - 1) * 0.8;
        // The grain averages zero and stays within 0.8 either way. It is added before rounding, so
        // it decides the fraction: 100.3 with 0.4 becomes 101.
        px[c] = to_byte(colour[c] + grain);
      }
    }
  }
  return p;
}

namespace {

class collecting_sink final : public tinctor::picture_sink {
 public:
  explicit collecting_sink(rgb_picture& picture) : picture_(picture) {}
  bool begin(const tinctor::picture_facts& facts) override {
    picture_.width = facts.width;
    picture_.height = facts.height;
    picture_.rgb.reserve(std::size_t{3} * facts.width * facts.height);
    return true;
  }
  bool rows(const unsigned char* ready, std::uint32_t count) override {
    for (std::size_t i = 0; i < std::size_t{picture_.width} * count; ++i) {
      picture_.rgb.insert(picture_.rgb.end(), ready + 4 * i, ready + 4 * i + 3);
    }
    return true;
  }

 private:
  rgb_picture& picture_;
};

// The write callback: libpng hands over the file in pieces, and the io pointer is the string given
// to png_set_write_fn.
void append_to_string(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

}  // namespace

rgb_picture read_png(const std::string& path, std::string& reason) {
  rgb_picture picture;
  const std::size_t slash = path.find_last_of("/\\");
  picture.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = picture.name.rfind('.');
  // Only the last extension goes, so "tile.v2.png" becomes "tile.v2"; a leading dot is kept, or
  // ".png" would leave no name.
  if (dot != std::string::npos && dot > 0) picture.name.erase(dot);
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that failed to open has its fail bit set without end-of-file and stops here; an empty
  // one goes on to the decode.
  if (!file && !file.eof()) {
    reason = "cannot read " + path;
    return picture;
  }
  collecting_sink sink(picture);
  tinctor::decode_report report;
  // The art as it is: its dark pixels kept, not raised.
  tinctor::decode_settings settings;
  settings.rule = tinctor::dark_rule::key;
  const auto result = tinctor::decode_picture(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                              settings, sink, report);
  if (result != tinctor::decode_result::done) {
    reason = path + " cannot be decoded " + report.damage;
    // Rows may have arrived before the failure; callers tell failure by the empty rgb, so they are
    // dropped.
    picture.rgb.clear();
  }
  return picture;
}

std::string encode_png(const rgb_picture& picture) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  // libpng's later errors jump back here. By then out may hold part of a file, so a fresh empty
  // string is returned instead.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::string();
  }
  png_set_write_fn(png, &out, append_to_string, nullptr);
  png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    png_write_row(png, &picture.rgb[std::size_t{3} * picture.width * y]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace bench
