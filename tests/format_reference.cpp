#include "format_reference.hpp"

#include <cstddef>
#include <cstdlib>

namespace format_reference {

unsigned shown_of(unsigned v, unsigned bits) {
  switch (bits) {
    case 5: return v * 8 + v / 4;
    case 4: return v * 17;
    case 3: return v * 36 + v / 2;
    default: return v;
  }
}

namespace {

// The component as the format keeps it, as its shown value: its top bits, or the nearest level
// (of two as near, the brighter), found by search.
unsigned kept(unsigned c, unsigned bits, bool nearest) {
  if (!nearest) return shown_of(c >> (8 - bits), bits);
  unsigned best = 0;
  for (unsigned v = 1; v < 1u << bits; ++v) {
    if (std::abs(static_cast<int>(shown_of(v, bits)) - static_cast<int>(c)) <=
        std::abs(static_cast<int>(shown_of(best, bits)) - static_cast<int>(c))) {
      best = v;
    }
  }
  return shown_of(best, bits);
}

}  // namespace

const format_layout direct_formats[7] = {
    {"rgba16", 16, 5, 1, false}, {"rgba32", 32, 8, 8, false}, {"ia16", 16, 8, 8, true}, {"ia8", 8, 4, 4, true},
    {"ia4", 4, 3, 1, true},      {"i8", 8, 8, 0, true},       {"i4", 4, 4, 0, true},
};

std::string texels(const std::vector<std::array<unsigned, 4>>& pixels, const format_layout& f, bool key, bool nearest) {
  std::vector<unsigned> texels;
  for (std::array<unsigned, 4> p : pixels) {
    unsigned alpha = f.alpha_bits <= 1 ? (p[3] >= 128 ? 255 : 0) : kept(p[3], f.alpha_bits, nearest);
    if (f.intensity) p[0] = p[1] = p[2] = (77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8;
    unsigned c[3];
    for (std::size_t k = 0; k < 3; ++k) c[k] = kept(p[k], f.colour_bits, nearest);
    if (key && c[0] < 8 && c[1] < 8 && c[2] < 8) alpha = 0;
    if (alpha == 0) c[0] = c[1] = c[2] = 0;
    const unsigned top = 8 - f.colour_bits;
    unsigned t = 0;
    if (std::string(f.name) == "rgba16") {
      t = alpha == 0 ? 0 : (c[0] >> 3) << 11 | (c[1] >> 3) << 6 | (c[2] >> 3) << 1 | 1;
    } else if (std::string(f.name) == "rgba32") {
      t = c[0] << 24 | c[1] << 16 | c[2] << 8 | alpha;
    } else if (f.alpha_bits == 0) {
      t = c[0] >> top;
    } else {
      t = (c[0] >> top) << f.alpha_bits | alpha >> (8 - f.alpha_bits);
    }
    texels.push_back(t);
  }
  std::string out;
  if (f.texel_bits == 4) {
    for (std::size_t i = 0; i < texels.size(); i += 2) {
      out += static_cast<char>(texels[i] << 4 | (i + 1 < texels.size() ? texels[i + 1] : 0));
    }
    return out;
  }
  for (const unsigned t : texels) {
    for (unsigned shift = f.texel_bits; shift > 0; shift -= 8) out += static_cast<char>(t >> (shift - 8) & 0xFF);
  }
  return out;
}

}  // namespace format_reference
