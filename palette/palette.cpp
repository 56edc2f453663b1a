#include "palette/palette.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tinctor {
namespace palette {

namespace {

// Only integers, so that every host, compiler and core count gives the same bytes.

// How much a difference in each component counts: green most, near enough to how the eye weighs
// them without straying far from the plain squared difference the quality is measured by
// (bench/palette_quality: 3, 4, 2 lost up to 1.7 dB with 256 entries; 1, 1, 1 and 2, 3, 2 were
// within 0.5 dB either way of these).
constexpr unsigned weight[3] = {3, 4, 3};

unsigned distance(int dr, int dg, int db) {
  return weight[0] * static_cast<unsigned>(dr * dr) + weight[1] * static_cast<unsigned>(dg * dg) +
         weight[2] * static_cast<unsigned>(db * db);
}

// The 5-bit level whose shown value is nearest to an 8-bit value; of two as near, the brighter.
constexpr unsigned nearest_level(unsigned value) {
  unsigned best = value >> 3;
  for (unsigned v = best == 0 ? 0 : best - 1; v <= best + 1 && v < 32; ++v) {
    const int d = static_cast<int>(shown_level(v)) - static_cast<int>(value);
    const int b = static_cast<int>(shown_level(best)) - static_cast<int>(value);
    if (d * d <= b * b) best = v;
  }
  return best;
}

// For each rounding, each 8-bit component's level and how far it lies above the lowest 8-bit
// value of that level, and the lowest of each level.
struct level_table {
  std::uint8_t level[256] = {};
  std::uint8_t above[256] = {};
  std::uint8_t lowest[32] = {};
};

constexpr level_table make_levels(rounding round) {
  level_table t;
  for (unsigned v = 0; v < 32; ++v) t.lowest[v] = 255;
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned v = round == rounding::nearest ? nearest_level(c) : c >> 3;
    t.level[c] = static_cast<std::uint8_t>(v);
    if (c < t.lowest[v]) t.lowest[v] = static_cast<std::uint8_t>(c);
  }
  for (unsigned c = 0; c < 256; ++c) t.above[c] = static_cast<std::uint8_t>(c - t.lowest[t.level[c]]);
  return t;
}

constexpr level_table truncated = make_levels(rounding::truncate);
constexpr level_table nearest = make_levels(rounding::nearest);
static_assert(nearest.above[255] <= 8 && truncated.above[255] == 7, "a level spans more than 9 values");

const level_table& levels_for(rounding round) { return round == rounding::nearest ? nearest : truncated; }

constexpr unsigned level_of(unsigned bin, unsigned component) { return bin >> (10 - 5 * component) & 31u; }
constexpr std::uint16_t texel_of_bin(unsigned bin) { return static_cast<std::uint16_t>(bin << 1 | 1u); }

// One colour of the census: its bin, how many pixels it has, their mean in 8-bit values.
struct colour {
  std::uint32_t weight;
  std::uint16_t bin;
  std::uint8_t mean[3];
};

// A range of the colours, cut in two by the median cut until there are enough.
struct box {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t error = 0;  // the weighted squared distance of its colours from their mean
  unsigned axis = 0;        // the component along which they spread most
};

void measure(const colour* colours, box& b) {
  std::uint64_t total = 0;
  std::uint64_t sums[3] = {0, 0, 0};
  for (std::size_t i = b.begin; i < b.end; ++i) {
    total += colours[i].weight;
    for (unsigned c = 0; c < 3; ++c) sums[c] += std::uint64_t{colours[i].weight} * colours[i].mean[c];
  }
  int mean[3];
  for (unsigned c = 0; c < 3; ++c) mean[c] = static_cast<int>((sums[c] + total / 2) / total);
  std::uint64_t spread[3] = {0, 0, 0};
  for (std::size_t i = b.begin; i < b.end; ++i) {
    for (unsigned c = 0; c < 3; ++c) {
      const int d = colours[i].mean[c] - mean[c];
      spread[c] += std::uint64_t{colours[i].weight} * weight[c] * static_cast<unsigned>(d * d);
    }
  }
  b.error = spread[0] + spread[1] + spread[2];
  b.axis = 0;
  for (unsigned c = 1; c < 3; ++c) {
    if (spread[c] > spread[b.axis]) b.axis = c;
  }
}

// Cuts a box of two or more colours in two, along whichever component and at whichever place
// leaves the two halves the least squared spread in all three components (the sum over the
// components of sum_left^2 / weight_left + sum_right^2 / weight_right is then most). The
// weights are scaled down to at most 2^22 in all first, so that the squares stay within 64
// bits; each colour keeps a weight of at least 1.
std::size_t cut(colour* colours, const box& b) {
  std::uint64_t total = 0;
  for (std::size_t i = b.begin; i < b.end; ++i) total += colours[i].weight;
  unsigned shift = 0;
  while ((total >> shift) > (std::uint64_t{1} << 22)) ++shift;
  auto scaled = [shift](const colour& c) { return std::max<std::uint64_t>(1, c.weight >> shift); };
  std::uint64_t all_weight = 0;
  std::uint64_t all_sum[3] = {0, 0, 0};
  for (std::size_t i = b.begin; i < b.end; ++i) {
    all_weight += scaled(colours[i]);
    for (unsigned c = 0; c < 3; ++c) all_sum[c] += scaled(colours[i]) * colours[i].mean[c];
  }
  auto sort_along = [&](unsigned axis) {
    std::sort(colours + b.begin, colours + b.end, [axis](const colour& x, const colour& y) {
      return x.mean[axis] != y.mean[axis] ? x.mean[axis] < y.mean[axis] : x.bin < y.bin;
    });
  };
  std::uint64_t best = 0;
  std::size_t best_at = b.begin + 1;
  unsigned best_axis = 0;
  for (unsigned axis = 0; axis < 3; ++axis) {
    sort_along(axis);
    std::uint64_t left_weight = 0;
    std::uint64_t left_sum[3] = {0, 0, 0};
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      left_weight += scaled(colours[i]);
      for (unsigned c = 0; c < 3; ++c) left_sum[c] += scaled(colours[i]) * colours[i].mean[c];
      // Only between two different values along the axis.
      if (colours[i].mean[axis] == colours[i + 1].mean[axis]) continue;
      const std::uint64_t right_weight = all_weight - left_weight;
      std::uint64_t gain = 0;
      for (unsigned c = 0; c < 3; ++c) {
        const std::uint64_t right_sum = all_sum[c] - left_sum[c];
        gain += weight[c] * (left_sum[c] * left_sum[c] / left_weight + right_sum * right_sum / right_weight);
      }
      if (gain > best) {
        best = gain;
        best_at = i + 1;
        best_axis = axis;
      }
    }
  }
  if (best_axis != 2) sort_along(best_axis);
  return best_at;
}

struct entry_levels {
  std::uint8_t level[3];
};

unsigned nearest_entry(const entry_levels* entries, unsigned count, const std::uint8_t* mean) {
  unsigned best = 0;
  unsigned best_distance = ~0u;
  for (unsigned e = 0; e < count; ++e) {
    const unsigned d = distance(static_cast<int>(shown_level(entries[e].level[0])) - mean[0],
                                static_cast<int>(shown_level(entries[e].level[1])) - mean[1],
                                static_cast<int>(shown_level(entries[e].level[2])) - mean[2]);
    if (d < best_distance) {
      best_distance = d;
      best = e;
    }
  }
  return best;
}

// The entries moved to the mean of the colours nearest to each, each mean taken to its nearest
// level, until none moves (Lloyd's refinement of the median cut's choice).
void refine(const colour* colours, std::size_t colour_count, entry_levels* entries, unsigned count) {
  constexpr int rounds = 16;
  for (int round = 0; round < rounds; ++round) {
    std::uint64_t totals[256] = {};
    std::uint64_t sums[256][3] = {};
    for (std::size_t i = 0; i < colour_count; ++i) {
      const unsigned e = nearest_entry(entries, count, colours[i].mean);
      totals[e] += colours[i].weight;
      for (unsigned c = 0; c < 3; ++c) sums[e][c] += std::uint64_t{colours[i].weight} * colours[i].mean[c];
    }
    bool moved = false;
    for (unsigned e = 0; e < count; ++e) {
      if (totals[e] == 0) continue;
      for (unsigned c = 0; c < 3; ++c) {
        const auto level = static_cast<std::uint8_t>(nearest_level(static_cast<unsigned>((sums[e][c] + totals[e] / 2) / totals[e])));
        if (level != entries[e].level[c]) moved = true;
        entries[e].level[c] = level;
      }
    }
    if (!moved) return;
  }
}

std::uint16_t texel_of(const entry_levels& e) {
  return static_cast<std::uint16_t>(unsigned{e.level[0]} << 11 | unsigned{e.level[1]} << 6 | unsigned{e.level[2]} << 1 | 1u);
}

// The entries without the ones the rounding to levels made the same as another, in order.
unsigned distinct_entries(entry_levels* entries, unsigned count) {
  std::sort(entries, entries + count, [](const entry_levels& a, const entry_levels& b) { return texel_of(a) < texel_of(b); });
  return static_cast<unsigned>(std::unique(entries, entries + count,
                                           [](const entry_levels& a, const entry_levels& b) { return texel_of(a) == texel_of(b); }) -
                               entries);
}

// Places left by entries that the rounding made the same go to the colours served worst, each
// to the levels nearest to its mean where those are not an entry yet, and the refinement runs
// again; a few times, since it may merge others. False where the memory cannot be had.
bool refill(const colour* colours, std::size_t colour_count, entry_levels* entries, unsigned& count, unsigned room) {
  struct served {
    std::uint64_t error;
    std::uint32_t index;
  };
  std::unique_ptr<served[]> worst;
  for (int pass = 0; pass < 4; ++pass) {
    count = distinct_entries(entries, count);
    if (count >= room || count >= colour_count) return true;
    if (!worst) worst.reset(new (std::nothrow) served[colour_count]);
    if (!worst) return false;
    for (std::size_t i = 0; i < colour_count; ++i) {
      const entry_levels& e = entries[nearest_entry(entries, count, colours[i].mean)];
      const unsigned d = distance(static_cast<int>(shown_level(e.level[0])) - colours[i].mean[0],
                                  static_cast<int>(shown_level(e.level[1])) - colours[i].mean[1],
                                  static_cast<int>(shown_level(e.level[2])) - colours[i].mean[2]);
      worst[i] = {std::uint64_t{colours[i].weight} * d, static_cast<std::uint32_t>(i)};
    }
    const std::size_t wanted = std::min<std::size_t>(colour_count, 4 * std::size_t{room});
    std::partial_sort(worst.get(), worst.get() + wanted, worst.get() + colour_count, [](const served& a, const served& b) {
      return a.error != b.error ? a.error > b.error : a.index < b.index;
    });
    const unsigned before = count;
    for (std::size_t k = 0; k < wanted && count < room && worst[k].error > 0; ++k) {
      entry_levels own;
      for (unsigned c = 0; c < 3; ++c) own.level[c] = static_cast<std::uint8_t>(nearest_level(colours[worst[k].index].mean[c]));
      bool known = false;
      for (unsigned e = 0; e < count && !known; ++e) known = texel_of(entries[e]) == texel_of(own);
      if (!known) entries[count++] = own;
    }
    if (count == before) return true;
    refine(colours, colour_count, entries, count);
  }
  count = distinct_entries(entries, count);
  return true;
}

void finish(std::uint16_t* opaque, unsigned opaque_count, bool transparent, texel_palette& palette) {
  std::sort(opaque, opaque + opaque_count);
  const unsigned distinct = static_cast<unsigned>(std::unique(opaque, opaque + opaque_count) - opaque);
  palette = texel_palette{};
  unsigned n = 0;
  if (transparent) palette.entries[n++] = 0;
  for (unsigned i = 0; i < distinct; ++i) palette.entries[n++] = opaque[i];
  palette.count = n;
}

constexpr std::uint16_t unknown = 0xffff;
constexpr std::uint16_t not_an_entry = 0xfffe;
constexpr unsigned recent_bits = 16;
constexpr std::size_t recent_places = std::size_t{1} << recent_bits;
constexpr std::uint32_t pool_size = 1u << 18;  // 1024 bins of 256 candidates, about 10,000 of a photograph
constexpr std::uint32_t unknown_cell = 0xffffffff;
constexpr std::uint32_t pool_full = 0xfffffffe;
constexpr unsigned pattern_size = 8;  // the ordered dither's candidates for a colour

template <typename T>
std::unique_ptr<T[]> obtain(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace

colour_census::colour_census(rounding round) : round_(round) {
  std::memset(count_, 0, sizeof count_);
  std::memset(above_, 0, sizeof above_);
}

unsigned colour_census::mean(std::size_t bin, unsigned component) const {
  const std::uint64_t count = count_[bin];
  if (count == 0) return 0;
  const std::uint64_t above = above_[bin][component];
  return levels_for(round_).lowest[level_of(static_cast<unsigned>(bin), component)] +
         static_cast<unsigned>((2 * above + count) / (2 * count));
}

void colour_census::halve() {
  for (std::size_t bin = 0; bin < bins; ++bin) {
    count_[bin] = (count_[bin] + 1) / 2;
    for (unsigned c = 0; c < 3; ++c) above_[bin][c] = (above_[bin][c] + 1) / 2;
  }
  largest_ = (largest_ + 1) / 2;
}

void colour_census::add_rows(const unsigned char* rgba, std::uint32_t width, std::uint32_t count) {
  const level_table& t = levels_for(round_);
  const std::uint64_t pixels = std::uint64_t{width} * count;
  std::uint64_t done = 0;
  while (done < pixels) {
    // In runs short enough that no bin can pass the limit within one.
    const std::uint64_t run = std::min<std::uint64_t>(pixels - done, most_count / 2);
    if (largest_ + run > most_count) halve();
    largest_ += static_cast<std::uint32_t>(run);
    const unsigned char* p = rgba + 4 * done;
    for (std::uint64_t i = 0; i < run; ++i, p += 4) {
      if (p[3] == 0) {
        transparent_ = true;
        continue;
      }
      const std::size_t bin = std::size_t{t.level[p[0]]} << 10 | std::size_t{t.level[p[1]]} << 5 | t.level[p[2]];
      ++count_[bin];
      above_[bin][0] += t.above[p[0]];
      above_[bin][1] += t.above[p[1]];
      above_[bin][2] += t.above[p[2]];
    }
    done += run;
  }
}

bool choose_palette(const colour_census& census, unsigned most_entries, texel_palette& palette) {
  most_entries = std::min(256u, std::max(2u, most_entries));
  const bool transparent = census.any_transparent();
  std::size_t colour_count = 0;
  for (std::size_t bin = 0; bin < colour_census::bins; ++bin) {
    if (census.count(bin) != 0) ++colour_count;
  }
  const unsigned room = most_entries - (transparent ? 1 : 0);
  std::uint16_t opaque[256];
  if (colour_count <= room) {
    unsigned n = 0;
    for (std::size_t bin = 0; bin < colour_census::bins; ++bin) {
      if (census.count(bin) != 0) opaque[n++] = texel_of_bin(static_cast<unsigned>(bin));
    }
    finish(opaque, n, transparent, palette);
    palette.exact = true;
    palette.round = census.chosen_rounding();
    return true;
  }

  std::unique_ptr<colour[]> colours = obtain<colour>(colour_count);
  if (!colours) return false;
  std::size_t n = 0;
  for (std::size_t bin = 0; bin < colour_census::bins; ++bin) {
    const std::uint64_t count = census.count(bin);
    if (count == 0) continue;
    colour& c = colours[n++];
    c.weight = census.count(bin);
    c.bin = static_cast<std::uint16_t>(bin);
    for (unsigned k = 0; k < 3; ++k) c.mean[k] = static_cast<std::uint8_t>(census.mean(bin, k));
  }

  box boxes[256];
  unsigned box_count = 1;
  boxes[0].begin = 0;
  boxes[0].end = colour_count;
  measure(colours.get(), boxes[0]);
  while (box_count < room) {
    // The box of most error that can still be cut; of two as bad, the first.
    unsigned worst = box_count;
    for (unsigned i = 0; i < box_count; ++i) {
      if (boxes[i].end - boxes[i].begin < 2 || boxes[i].error == 0) continue;
      if (worst == box_count || boxes[i].error > boxes[worst].error) worst = i;
    }
    if (worst == box_count) break;
    const std::size_t at = cut(colours.get(), boxes[worst]);
    boxes[box_count].begin = at;
    boxes[box_count].end = boxes[worst].end;
    boxes[worst].end = at;
    measure(colours.get(), boxes[worst]);
    measure(colours.get(), boxes[box_count]);
    ++box_count;
  }

  entry_levels entries[256];
  for (unsigned i = 0; i < box_count; ++i) {
    std::uint64_t total = 0;
    std::uint64_t sums[3] = {0, 0, 0};
    for (std::size_t k = boxes[i].begin; k < boxes[i].end; ++k) {
      total += colours[k].weight;
      for (unsigned c = 0; c < 3; ++c) sums[c] += std::uint64_t{colours[k].weight} * colours[k].mean[c];
    }
    for (unsigned c = 0; c < 3; ++c) {
      entries[i].level[c] = static_cast<std::uint8_t>(nearest_level(static_cast<unsigned>((sums[c] + total / 2) / total)));
    }
  }
  refine(colours.get(), colour_count, entries, box_count);
  if (!refill(colours.get(), colour_count, entries, box_count, room)) return false;
  for (unsigned i = 0; i < box_count; ++i) opaque[i] = texel_of(entries[i]);
  finish(opaque, box_count, transparent, palette);
  return true;
}

bool palette_mapper::begin(std::uint32_t width, const texel_palette& palette, dither_mode dither) {
  width_ = width;
  dither_ = dither;
  exact_ = palette.exact;
  round_ = palette.round;
  row_ = 0;
  count_ = std::min(256u, palette.count);
  opaque_count_ = 0;
  bool has_transparent = false;
  for (unsigned i = 0; i < count_; ++i) {
    const unsigned t = palette.entries[i];
    shown_[i][0] = static_cast<std::uint8_t>(shown_level(t >> 11 & 31u));
    shown_[i][1] = static_cast<std::uint8_t>(shown_level(t >> 6 & 31u));
    shown_[i][2] = static_cast<std::uint8_t>(shown_level(t >> 1 & 31u));
    luma_[i] = 299u * shown_[i][0] + 587u * shown_[i][1] + 114u * shown_[i][2];
    if ((t & 1u) != 0) {
      opaque_[opaque_count_++] = static_cast<unsigned char>(i);
    } else if (!has_transparent) {
      has_transparent = true;
      transparent_index_ = i;
    }
  }
  // The opaque entries in order of green, of two as green the lower index first, for the search.
  for (unsigned k = 0; k < opaque_count_; ++k) by_green_[k] = opaque_[k];
  std::sort(by_green_, by_green_ + opaque_count_, [this](unsigned char a, unsigned char b) {
    return shown_[a][1] != shown_[b][1] ? shown_[a][1] < shown_[b][1] : a < b;
  });
  if (!has_transparent) transparent_index_ = opaque_count_ == 0 ? 0 : nearest_search(0, 0, 0);

  const bool own_texels = dither == dither_mode::none && exact_;
  if (own_texels && !by_level_) by_level_ = obtain<std::uint16_t>(colour_census::bins);
  if (!cell_start_) cell_start_ = obtain<std::uint32_t>(colour_census::bins);
  if (!cell_count_) cell_count_ = obtain<std::uint16_t>(colour_census::bins);
  if (!pool_) pool_ = obtain<candidate>(pool_size);
  if ((own_texels && !by_level_) || !cell_start_ || !cell_count_ || !pool_) return false;
  if (own_texels) std::fill(by_level_.get(), by_level_.get() + colour_census::bins, unknown);
  std::fill(cell_start_.get(), cell_start_.get() + colour_census::bins, unknown_cell);
  pool_used_ = 0;
  if (dither == dither_mode::ordered) {
    if (!pattern_of_) pattern_of_ = obtain<std::uint32_t>(recent_places);
    if (!patterns_) patterns_ = obtain<std::uint8_t>(recent_places * pattern_size);
    if (!pattern_of_ || !patterns_) return false;
    std::fill(pattern_of_.get(), pattern_of_.get() + recent_places, 0u);
  }

  if (dither == dither_mode::diffuse) {
    // Where a size_t is 32 bits, the widest rows cannot be held.
    if (std::uint64_t{width} + 2 > SIZE_MAX / 24) return false;
    const std::size_t places = 3 * (std::size_t{width} + 2);
    if (!error_ || error_places_ < places) {
      error_.reset();
      error_ = obtain<std::int32_t>(2 * places);
      if (!error_) return false;
      error_places_ = places;
    }
    std::fill(error_.get(), error_.get() + 2 * error_places_, 0);
  }
  return true;
}

// Among the opaque entries, the first nearest; the transparent entry where there is no other.
// Outwards from the pixel's green in both directions, each stopping where the difference in
// green alone is more than the best distance found.
unsigned palette_mapper::nearest_search(int r, int g, int b) const {
  if (opaque_count_ == 0) return transparent_index_;
  const int n = static_cast<int>(opaque_count_);
  int above = static_cast<int>(std::lower_bound(by_green_, by_green_ + n, g, [this](unsigned char e, int value) {
                                 return shown_[e][1] < value;
                               }) - by_green_);
  int below = above - 1;
  unsigned best = by_green_[above < n ? above : below];
  unsigned best_distance = ~0u;
  auto consider = [&](unsigned e) {
    const int dg = shown_[e][1] - g;
    if (weight[1] * static_cast<unsigned>(dg * dg) > best_distance) return false;
    const unsigned d = distance(shown_[e][0] - r, dg, shown_[e][2] - b);
    if (d < best_distance || (d == best_distance && e < best)) {
      best_distance = d;
      best = e;
    }
    return true;
  };
  while (above < n || below >= 0) {
    if (above < n) above = consider(by_green_[above]) ? above + 1 : n;
    if (below >= 0) below = consider(by_green_[below]) ? below - 1 : -1;
  }
  return best;
}

// The entry that is the bin's own texel, or not_an_entry.
unsigned palette_mapper::entry_of_level(unsigned bin) {
  std::uint16_t& known = by_level_[bin];
  if (known == unknown) {
    known = not_an_entry;
    for (unsigned k = 0; k < opaque_count_; ++k) {
      const unsigned e = opaque_[k];
      if (opaque_texel(shown_[e][0], shown_[e][1], shown_[e][2]) == texel_of_bin(bin)) {
        known = static_cast<std::uint16_t>(e);
        break;
      }
    }
  }
  return known;
}

// The nearest entry to a colour, searched among the entries that can be nearest to some colour
// of its 5-bit bin: those whose least distance from the bin is no more than the least, over all
// entries, of the greatest distance from it. Found for each bin when first asked for, kept in a
// pool of fixed size; where the pool is full, among all entries.
unsigned palette_mapper::nearest_to_colour(int r, int g, int b) {
  const std::size_t bin = std::size_t(r >> 3) << 10 | std::size_t(g >> 3) << 5 | std::size_t(b >> 3);
  std::uint32_t start = cell_start_[bin];
  if (start == unknown_cell) start = cell_start_[bin] = fill_cell(static_cast<unsigned>(bin));
  if (start == pool_full) return nearest_search(r, g, b);
  const candidate* c = &pool_[start];
  const candidate* const end = c + cell_count_[bin];
  unsigned best = c->entry;
  unsigned best_distance = ~0u;
  // In order of their least distance from the bin: none after one farther than the best found
  // can be nearer.
  for (; c != end && c->least <= best_distance; ++c) {
    const unsigned e = c->entry;
    const unsigned d = distance(shown_[e][0] - r, shown_[e][1] - g, shown_[e][2] - b);
    if (d < best_distance || (d == best_distance && e < best)) {
      best_distance = d;
      best = e;
    }
  }
  return best;
}

std::uint32_t palette_mapper::fill_cell(unsigned bin) {
  if (opaque_count_ == 0 || pool_used_ + opaque_count_ > pool_size) return pool_full;
  candidate* const first = &pool_[pool_used_];
  unsigned within = ~0u;
  for (unsigned k = 0; k < opaque_count_; ++k) {
    const unsigned e = opaque_[k];
    unsigned nearest_part = 0;
    unsigned farthest_part = 0;
    for (unsigned c = 0; c < 3; ++c) {
      const int low = static_cast<int>(level_of(bin, c) * 8);
      const int high = low + 7;
      const int v = shown_[e][c];
      const int gap = v < low ? low - v : v > high ? v - high : 0;
      const int far = std::max(v - low, high - v);
      nearest_part += weight[c] * static_cast<unsigned>(gap * gap);
      farthest_part += weight[c] * static_cast<unsigned>(far * far);
    }
    first[k] = {nearest_part, static_cast<std::uint8_t>(e)};
    within = std::min(within, farthest_part);
  }
  candidate* const last = std::remove_if(first, first + opaque_count_, [within](const candidate& c) { return c.least > within; });
  std::sort(first, last, [](const candidate& a, const candidate& b) {
    return a.least != b.least ? a.least < b.least : a.entry < b.entry;
  });
  const std::uint32_t start = pool_used_;
  pool_used_ += static_cast<std::uint32_t>(last - first);
  cell_count_[bin] = static_cast<std::uint16_t>(last - first);
  return start;
}

void palette_mapper::rows(const unsigned char* rgba, std::uint32_t count, unsigned char* indices) {
  const std::size_t width = width_;
  for (std::uint32_t r = 0; r < count; ++r, ++row_, rgba += 4 * width, indices += width) {
    if (count_ == 0) {
      std::memset(indices, 0, width);
    } else if (dither_ == dither_mode::ordered) {
      ordered_row(rgba, indices);
    } else if (dither_ == dither_mode::diffuse) {
      diffuse_row(rgba, indices);
    } else {
      // The entry nearest to the pixel's own colour measured up to 3 dB better with 256 entries
      // than the one nearest to what its texel shows, and up to 1 dB better than taking its
      // texel where that is an entry; an exact palette gives each pixel its texel all the same.
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned char* p = rgba + 4 * x;
        if (p[3] == 0) {
          indices[x] = static_cast<unsigned char>(transparent_index_);
          continue;
        }
        const level_table& t = levels_for(round_);
        const unsigned own =
            exact_ ? entry_of_level(unsigned{t.level[p[0]]} << 10 | unsigned{t.level[p[1]]} << 5 | t.level[p[2]])
                   : not_an_entry;
        indices[x] = static_cast<unsigned char>(own != not_an_entry ? own : nearest_to_colour(p[0], p[1], p[2]));
      }
    }
  }
}

namespace {

int clamped(int value, int top) { return value < 0 ? 0 : value > top ? top : value; }

// An integer divided by a power of two, to the nearest, halves away from zero, the same for
// either sign.
int divided(int value, int by) { return value >= 0 ? (value + by / 2) / by : -((-value + by / 2) / by); }

}  // namespace

// A pattern dither for a palette: for each colour, eight candidates, each the entry nearest to
// the colour plus what the ones before missed it by, so that together they average to it; taken
// in order of brightness, the matrix's threshold picks one. A colour that is an entry keeps it,
// since every candidate is then that entry. Each colour's candidates are remembered as the
// nearest entries are, by a hash of the colour.
void palette_mapper::ordered_row(const unsigned char* rgba, unsigned char* indices) {
  for (std::uint32_t x = 0; x < width_; ++x) {
    const unsigned char* p = rgba + 4 * std::size_t{x};
    if (p[3] == 0) {
      indices[x] = static_cast<unsigned char>(transparent_index_);
      continue;
    }
    const std::uint32_t colour = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    const std::size_t place = (colour * 2654435761u) >> (32 - recent_bits);
    std::uint8_t* chosen = &patterns_[place * pattern_size];
    if (pattern_of_[place] != colour + 1) {
      pattern_of_[place] = colour + 1;
      int missed[3] = {0, 0, 0};
      for (unsigned k = 0; k < pattern_size; ++k) {
        const unsigned e = nearest_to_colour(clamped(p[0] + missed[0], 255), clamped(p[1] + missed[1], 255),
                                             clamped(p[2] + missed[2], 255));
        for (unsigned c = 0; c < 3; ++c) missed[c] += p[c] - shown_[e][c];
        // On an entry, every candidate is that entry.
        if (k == 0 && missed[0] == 0 && missed[1] == 0 && missed[2] == 0) {
          std::fill(chosen, chosen + pattern_size, static_cast<std::uint8_t>(e));
          break;
        }
        // In order of brightness, of two as bright the lower index first.
        unsigned at = k;
        while (at > 0 && (luma_[chosen[at - 1]] > luma_[e] || (luma_[chosen[at - 1]] == luma_[e] && chosen[at - 1] > e))) {
          chosen[at] = chosen[at - 1];
          --at;
        }
        chosen[at] = static_cast<std::uint8_t>(e);
      }
    }
    indices[x] = chosen[ordered_threshold(x, row_) * pattern_size / 64];
  }
}

// Serpentine error diffusion with the toner's weights (half to the next pixel of the row, a
// quarter below the one behind, a quarter below), in sixteenths of an 8-bit step. Only 7/8 of
// each error is passed on: between entries far apart the whole of it piles up into stray
// colours, and on the game art of bench/palette_quality the full error made diffusion worse
// than none on 45 of 1906 pictures and palettes (by up to 3.7 dB), 7/8 on 1 (by 0.2 dB), for
// as much on the photographs (from 0.4 dB less to 1.4 dB more). Transparent pixels take no
// error and send none.
void palette_mapper::diffuse_row(const unsigned char* rgba, unsigned char* indices) {
  if (width_ == 0) return;
  constexpr int unit = 16;
  const std::size_t places = error_places_;
  std::int32_t* const sent = error_.get() + ((row_ % 2) != 0 ? places : 0) + 3;  // place of pixel 0
  std::int32_t* const next = error_.get() + ((row_ % 2) != 0 ? 0 : places) + 3;
  std::fill(next - 3, next - 3 + places, 0);
  const bool forward = row_ % 2 == 0;
  const std::ptrdiff_t step = forward ? 1 : -1;
  int ahead[3] = {0, 0, 0};
  for (std::uint32_t i = 0; i < width_; ++i) {
    const std::ptrdiff_t x = forward ? static_cast<std::ptrdiff_t>(i) : static_cast<std::ptrdiff_t>(width_ - 1 - i);
    const unsigned char* p = rgba + 4 * x;
    if (p[3] == 0) {
      indices[x] = static_cast<unsigned char>(transparent_index_);
      ahead[0] = ahead[1] = ahead[2] = 0;
      continue;
    }
    int target[3];
    for (unsigned c = 0; c < 3; ++c) target[c] = clamped(p[c] * unit + sent[3 * x + c] + ahead[c], 255 * unit);
    const unsigned e = nearest_to_colour(target[0] / unit, target[1] / unit, target[2] / unit);
    indices[x] = static_cast<unsigned char>(e);
    for (unsigned c = 0; c < 3; ++c) {
      const int error = divided(7 * (target[c] - shown_[e][c] * unit), 8);
      ahead[c] = divided(error, 2);
      const int behind = divided(error, 4);
      next[3 * (x - step) + c] += behind;
      next[3 * x + c] += error - ahead[c] - behind;
    }
  }
}

}  // namespace palette
}  // namespace tinctor
