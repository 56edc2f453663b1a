// How close the palettes of the colour-indexed formats come to the art, as the console shows it.
//
//   palette_quality [--summary] [--round=nearest] [PICTURE.png ...]
//
// On a gradient and a photograph-like picture made here, and on the PNG pictures named, at 16
// and at 256 entries: the PSNR, after a Gaussian blur of one pixel's sigma (as dither_quality
// measures), of what the console shows against the art, for the palette's own choice mapped
// with each dither, beside rgba16 (the texels without a palette, each component truncated to its
// level) and a plain yardstick: Heckbert's median cut alone over the picture's 8-bit colours
// (the box with the longest side cut at its median, each box's mean taken to the nearest
// levels), each pixel mapped to the nearest entry without dither. Transparent pixels count as
// black in both pictures. Exits 1 when a picture misses a target: where its rgba16 texels fit
// in the palette, without dither exactly rgba16; where they do not, the palette's own choice
// without dither at least the yardstick, and with diffusion at least without.
// --summary prints, instead of a row a picture, how many met each target and the worst margins.
// --round=nearest counts the texels, and makes rgba16, by the nearest level instead of truncation
// (tinctor-import's --round=nearest), which decides the palette of the pictures that fit.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/made_pictures.hpp"
#include "bench/picture_quality.hpp"
#include "palette/palette.hpp"

namespace {

using bench::rgba_picture;
using tinctor::dither_mode;
using tinctor::shown_level;
using tinctor::palette::texel_palette;

rgba_picture opaque(const bench::rgb_picture& p) {
  rgba_picture out{p.name, p.width, p.height, std::vector<unsigned char>(std::size_t{4} * p.width * p.height)};
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
    for (std::size_t c = 0; c < 3; ++c) out.rgba[4 * i + c] = p.rgb[3 * i + c];
    out.rgba[4 * i + 3] = 255;
  }
  return out;
}

std::vector<unsigned char> art_of(const rgba_picture& p) {
  std::vector<unsigned char> rgb(std::size_t{3} * p.width * p.height);
  for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i) {
    for (std::size_t c = 0; c < 3; ++c) rgb[3 * i + c] = p.rgba[4 * i + c];
  }
  return rgb;
}

// What the console shows of each texel, transparent as black.
std::vector<unsigned char> shown_of(const std::vector<std::uint16_t>& texels) {
  std::vector<unsigned char> rgb(3 * texels.size());
  for (std::size_t i = 0; i < texels.size(); ++i) {
    const unsigned t = texels[i];
    const bool seen = (t & 1u) != 0;
    rgb[3 * i] = static_cast<unsigned char>(seen ? shown_level(t >> 11 & 31u) : 0);
    rgb[3 * i + 1] = static_cast<unsigned char>(seen ? shown_level(t >> 6 & 31u) : 0);
    rgb[3 * i + 2] = static_cast<unsigned char>(seen ? shown_level(t >> 1 & 31u) : 0);
  }
  return rgb;
}


std::vector<std::uint16_t> looked_up(const texel_palette& palette, const std::vector<unsigned char>& indices) {
  std::vector<std::uint16_t> texels(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) texels[i] = palette.entries[indices[i]];
  return texels;
}

// The level shown nearest to an 8-bit value, of two as near the brighter, found by search.
unsigned nearest_shown(unsigned value) {
  unsigned best = 0;
  for (unsigned v = 1; v < 32; ++v) {
    const int d = static_cast<int>(shown_level(v)) - static_cast<int>(value);
    const int b = static_cast<int>(shown_level(best)) - static_cast<int>(value);
    if (d * d <= b * b) best = v;
  }
  return best;
}

// The texels without a palette, each component truncated or taken to the nearest level.
std::vector<std::uint16_t> rgba16_of(const rgba_picture& p, tinctor::rounding round) {
  std::vector<std::uint16_t> texels(std::size_t{p.width} * p.height);
  for (std::size_t i = 0; i < texels.size(); ++i) {
    const unsigned char* px = &p.rgba[4 * i];
    unsigned v[3];
    for (unsigned c = 0; c < 3; ++c) v[c] = round == tinctor::rounding::nearest ? nearest_shown(px[c]) : px[c] >> 3u;
    texels[i] = px[3] == 0 ? 0 : static_cast<std::uint16_t>(v[0] << 11 | v[1] << 6 | v[2] << 1 | 1u);
  }
  return texels;
}

// The yardstick, written plainly apart from the palette's own code.
struct counted {
  unsigned char rgb[3];
  std::uint64_t count;
};

texel_palette median_cut(const rgba_picture& p, unsigned most_entries) {
  std::vector<std::uint32_t> all;
  bool transparent = false;
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    if (p.rgba[i + 3] == 0) {
      transparent = true;
    } else {
      all.push_back(std::uint32_t{p.rgba[i]} << 16 | std::uint32_t{p.rgba[i + 1]} << 8 | p.rgba[i + 2]);
    }
  }
  std::sort(all.begin(), all.end());
  std::vector<counted> colours;
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j < all.size() && all[j] == all[i]) ++j;
    colours.push_back({{static_cast<unsigned char>(all[i] >> 16), static_cast<unsigned char>(all[i] >> 8),
                        static_cast<unsigned char>(all[i])},
                       j - i});
    i = j;
  }
  struct range {
    std::size_t begin, end;
  };
  std::vector<range> boxes;
  if (!colours.empty()) boxes.push_back({0, colours.size()});
  const unsigned room = most_entries - (transparent ? 1 : 0);
  auto side = [&](const range& b, unsigned c) {
    unsigned low = 255, high = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      low = std::min<unsigned>(low, colours[i].rgb[c]);
      high = std::max<unsigned>(high, colours[i].rgb[c]);
    }
    return high - low;
  };
  while (boxes.size() < room) {
    std::size_t longest_box = boxes.size();
    unsigned longest = 0, axis = 0;
    for (std::size_t k = 0; k < boxes.size(); ++k) {
      if (boxes[k].end - boxes[k].begin < 2) continue;
      for (unsigned c = 0; c < 3; ++c) {
        if (side(boxes[k], c) > longest) {
          longest = side(boxes[k], c);
          longest_box = k;
          axis = c;
        }
      }
    }
    if (longest_box == boxes.size()) break;
    range& b = boxes[longest_box];
    std::sort(colours.begin() + static_cast<std::ptrdiff_t>(b.begin), colours.begin() + static_cast<std::ptrdiff_t>(b.end),
              [axis](const counted& x, const counted& y) { return x.rgb[axis] < y.rgb[axis]; });
    std::uint64_t total = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) total += colours[i].count;
    std::uint64_t below = 0;
    std::size_t at = b.begin + 1;
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      below += colours[i].count;
      at = i + 1;
      if (2 * below >= total) break;
    }
    const range upper{at, b.end};
    b.end = at;
    boxes.push_back(upper);
  }
  std::vector<std::uint16_t> entries;
  for (const range& b : boxes) {
    std::uint64_t total = 0, sums[3] = {0, 0, 0};
    for (std::size_t i = b.begin; i < b.end; ++i) {
      total += colours[i].count;
      for (unsigned c = 0; c < 3; ++c) sums[c] += colours[i].count * colours[i].rgb[c];
    }
    unsigned v[3];
    for (unsigned c = 0; c < 3; ++c) v[c] = nearest_shown(static_cast<unsigned>((sums[c] + total / 2) / total));
    entries.push_back(static_cast<std::uint16_t>(v[0] << 11 | v[1] << 6 | v[2] << 1 | 1));
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  texel_palette palette;
  if (transparent) palette.entries[palette.count++] = 0;
  for (const std::uint16_t e : entries) palette.entries[palette.count++] = e;
  return palette;
}

// Each pixel to the entry nearest in plain squared distance.
std::vector<std::uint16_t> nearest_mapped(const rgba_picture& p, const texel_palette& palette) {
  std::vector<std::uint16_t> texels(std::size_t{p.width} * p.height);
  const std::vector<std::uint16_t> entries(palette.entries, palette.entries + palette.count);
  const std::vector<unsigned char> shown = shown_of(entries);
  for (std::size_t i = 0; i < texels.size(); ++i) {
    const unsigned char* px = &p.rgba[4 * i];
    if (px[3] == 0) {
      texels[i] = 0;
      continue;
    }
    unsigned best_distance = ~0u;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if ((entries[e] & 1u) == 0) continue;
      unsigned d = 0;
      for (unsigned c = 0; c < 3; ++c) {
        const int k = static_cast<int>(shown[3 * e + c]) - px[c];
        d += static_cast<unsigned>(k * k);
      }
      if (d < best_distance) {
        best_distance = d;
        texels[i] = entries[e];
      }
    }
  }
  return texels;
}

enum column { rgba16, yardstick, none, ordered, diffuse, columns };
const char* const column_names[columns] = {"rgba16", "median cut", "none", "ordered", "diffuse"};

struct totals {
  unsigned pictures = 0;
  unsigned none_met = 0;
  unsigned diffuse_met = 0;
  double worst_none = 99;     // the least margin of none over the yardstick
  double worst_diffuse = 99;  // and of diffuse over none
  double sums[columns] = {};
};

}  // namespace

int main(int argc, char** argv) {
  bool summary = false;
  tinctor::rounding round = tinctor::rounding::truncate;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--summary") == 0) {
      summary = true;
    } else if (std::strcmp(argv[i], "--round=nearest") == 0) {
      round = tinctor::rounding::nearest;
    } else {
      paths.push_back(argv[i]);
    }
  }
  std::vector<rgba_picture> made;
  if (!summary) made = {opaque(bench::gradient(256, 128)), opaque(bench::photo_like(256, 256, 7))};
  const std::size_t picture_count = made.size() + paths.size();
  if (!summary) {
    std::printf("PSNR in dB, blurred (sigma 1 pixel), of what the console shows:\n\n");
    std::printf("| picture | size | entries | colours |");
    for (const char* name : column_names) std::printf(" %s |", name);
    std::printf(" targets |\n|---|---|---|---|");
    for (int i = 0; i < columns; ++i) std::printf("---|");
    std::printf("---|\n");
  }
  totals sizes[4];  // 16 entries and 256, the pictures whose texels do not fit and those whose do
  bool all_met = true;
  for (std::size_t n = 0; n < picture_count; ++n) {
    rgba_picture p;
    if (n < made.size()) {
      p = made[n];
    } else {
      std::string reason;
      p = bench::read_png_rgba(paths[n - made.size()], reason);
      if (p.rgba.empty()) {
        std::fprintf(stderr, "palette_quality: %s\n", reason.c_str());
        return 2;
      }
    }
    const std::vector<double> art = bench::blurred(art_of(p), p.width, p.height);
    auto quality = [&](const std::vector<std::uint16_t>& texels) {
      return bench::psnr(art, bench::blurred(shown_of(texels), p.width, p.height));
    };
    const std::vector<std::uint16_t> truncated = rgba16_of(p, round);
    std::vector<std::uint16_t> distinct = truncated;
    std::sort(distinct.begin(), distinct.end());
    const auto colours = static_cast<std::size_t>(std::unique(distinct.begin(), distinct.end()) - distinct.begin());
    const double rgba16_db = quality(truncated);
    auto census = std::make_unique<tinctor::palette::colour_census>(round);
    census->add_rows(p.rgba.data(), p.width, p.height);
    for (unsigned s = 0; s < 2; ++s) {
      const unsigned most_entries = s == 0 ? 16 : 256;
      double db[columns];
      db[rgba16] = rgba16_db;
      db[yardstick] = quality(nearest_mapped(p, median_cut(p, most_entries)));
      texel_palette palette;
      if (!tinctor::palette::choose_palette(*census, most_entries, palette)) {
        std::fprintf(stderr, "palette_quality: out of memory\n");
        return 2;
      }
      const dither_mode modes[3] = {dither_mode::none, dither_mode::ordered, dither_mode::diffuse};
      for (unsigned m = 0; m < 3; ++m) {
        tinctor::palette::palette_mapper mapper;
        std::vector<unsigned char> indices(std::size_t{p.width} * p.height);
        if (!mapper.begin(p.width, palette, modes[m])) {
          std::fprintf(stderr, "palette_quality: out of memory\n");
          return 2;
        }
        mapper.rows(p.rgba.data(), p.height, indices.data());
        db[none + m] = quality(looked_up(palette, indices));
      }
      // Where the texels fit, the palette is them and the mapping gives each pixel its texel.
      const bool fits = colours <= most_entries;
      const bool none_met = fits ? db[none] == db[rgba16] : db[none] >= db[yardstick];
      const bool diffuse_met = db[diffuse] >= db[none];
      all_met = all_met && none_met && (fits || diffuse_met);
      totals& t = sizes[2 * s + (fits ? 1 : 0)];
      ++t.pictures;
      t.none_met += none_met ? 1 : 0;
      t.diffuse_met += diffuse_met ? 1 : 0;
      t.worst_none = std::min(t.worst_none, db[none] - db[yardstick]);
      t.worst_diffuse = std::min(t.worst_diffuse, db[diffuse] - db[none]);
      for (int c = 0; c < columns; ++c) t.sums[c] += db[c];
      if (summary) continue;
      std::printf("| %s | %u x %u | %u | %zu |", p.name.c_str(), p.width, p.height, most_entries, colours);
      for (const double v : db) std::printf(" %.1f |", v);
      if (fits) {
        std::printf(" fits: none %s rgba16, diffuse %+.1f dB |\n", none_met ? "is" : "is not (missed)",
                    db[diffuse] - db[none]);
      } else {
        std::printf(" none %+.1f dB%s, diffuse %+.1f dB%s |\n", db[none] - db[yardstick], none_met ? "" : " (missed)",
                    db[diffuse] - db[none], diffuse_met ? "" : " (missed)");
      }
    }
  }
  if (summary) {
    std::printf("| entries | texels | pictures |");
    for (const char* name : column_names) std::printf(" mean %s |", name);
    std::printf(" none >= median cut (fit: none is rgba16) | diffuse >= none |\n|---|---|---|");
    for (int i = 0; i < columns; ++i) std::printf("---|");
    std::printf("---|---|\n");
    for (unsigned s = 0; s < 4; ++s) {
      const totals& t = sizes[s];
      std::printf("| %u | %s | %u |", s < 2 ? 16 : 256, s % 2 == 0 ? "do not fit" : "fit", t.pictures);
      for (const double sum : t.sums) std::printf(" %.1f |", t.pictures == 0 ? 0.0 : sum / t.pictures);
      if (s % 2 == 0) {
        std::printf(" %u (worst %+.1f dB) |", t.none_met, t.worst_none);
      } else {
        std::printf(" %u |", t.none_met);
      }
      std::printf(" %u (worst %+.1f dB) |\n", t.diffuse_met, t.worst_diffuse);
    }
  }
  return all_met ? 0 : 1;
}
