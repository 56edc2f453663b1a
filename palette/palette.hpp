// Palettes for the colour-indexed textures: chosen in the console's own 5-bit levels, since the
// palette is what the console shows, then each picture mapped to it with the importer's
// dithers. Pure: no I/O; the same bytes on every host.
#ifndef TINCTOR_PALETTE_PALETTE_HPP
#define TINCTOR_PALETTE_PALETTE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "import/dither.hpp"

namespace tinctor {
namespace palette {

// At most 256 entries of 5-5-5-1 texels, as the console reads them; entries past `count` are 0.
// Where any pixel counted was transparent, one entry is the transparent texel 0x0000.
struct texel_palette {
  std::uint16_t entries[256] = {};
  unsigned count = 0;
  // Set by choose_palette where the entries are every texel counted: without dither, each pixel
  // whose texel (by the census's rounding, kept here) is an entry then takes it, so that the
  // pictures come back exactly.
  bool exact = false;
  rounding round = rounding::truncate;
};

// The texel the importer's rgba16 output gives an opaque pixel (each component's top five bits,
// bit 0 set), so opaque black is 0x0001.
constexpr std::uint16_t opaque_texel(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1u);
}

// Every colour of one or more pictures, counted in constant memory (first pass).
// Rows are 4 bytes a pixel, red, green, blue, alpha, with alpha already decided: 0 transparent,
// 255 opaque (any alpha but 0 is taken as opaque). Each opaque pixel is counted in the bin of
// its rgba16 texel, by the rounding given: with rounding::truncate (the importer's default) each
// component's top five bits, with rounding::nearest the level shown nearest to it, as the toner
// gives (halfway between two, the brighter).
// The counts are held in the object itself (512 KiB): make it on the heap or static, not on a
// small stack.
class colour_census {
 public:
  explicit colour_census(rounding round = rounding::truncate);
  void add_rows(const unsigned char* rgba, std::uint32_t width, std::uint32_t count);

  // One bin for each combination of the three 5-bit levels, red << 10 | green << 5 | blue.
  static constexpr std::size_t bins = 32768;
  // Opaque pixels counted in a bin (a relative weight, since every count is halved where one
  // would pass 2^28), and the mean of each 8-bit component over them (0 for an empty bin).
  std::uint32_t count(std::size_t bin) const { return count_[bin]; }
  unsigned mean(std::size_t bin, unsigned component) const;
  bool any_transparent() const { return transparent_; }
  rounding chosen_rounding() const { return round_; }

 private:
  // Counts are kept below this, so the sums of each component's place within its level (at most
  // 8 a pixel) stay within 32 bits; a bin that would pass it halves every bin first, rounding
  // up so that no colour is lost.
  static constexpr std::uint32_t most_count = std::uint32_t{1} << 28;
  void halve();

  std::uint32_t count_[bins];
  std::uint32_t above_[bins][3];  // the sums of each component less the lowest of its level
  std::uint32_t largest_ = 0;     // no bin holds more than this
  bool transparent_ = false;
  rounding round_;
};

// At most `most_entries` (16 or 256) entries for everything counted. Deterministic. Where the
// distinct 5-5-5-1 texels counted are no more than `most_entries`, the palette is exactly them.
// The transparent entry, where there is one, is entry 0; the opaque ones follow in increasing
// order of their texels. A census of nothing gives a palette of no entries.
// False only where memory the choice needs could not be had.
bool choose_palette(const colour_census& census, unsigned most_entries, texel_palette& palette);

// Maps rows to palette indices (second pass), one byte an index, with the dither asked for
// (the rounding setting does not apply: each pixel goes to an entry of the palette).
// Nearest is by 3 dr^2 + 4 dg^2 + 3 db^2 between the pixel's components and the entry's shown
// values, of two as near the lower index. With dither_mode::none each pixel takes the entry
// nearest to its colour, or in an exact palette its own rgba16 texel where that is an entry;
// ordered picks among candidates that average to the colour by the matrix of ordered_threshold;
// diffuse spreads the error as the toner does (docs/palettes.md). Transparent pixels take the
// transparent entry (or, in a palette without one, the entry nearest to black); opaque ones
// never do. A palette of no entries gives index 0 everywhere.
class palette_mapper {
 public:
  // False when memory for the dither's rows cannot be had. May be called again, for another
  // picture, palette or dither.
  bool begin(std::uint32_t width, const texel_palette& palette, dither_mode dither);
  // `count` rows of 4 * width bytes in, `count` rows of width indices out; across calls, top to
  // bottom; how the rows are split across calls does not change the indices.
  void rows(const unsigned char* rgba, std::uint32_t count, unsigned char* indices);

 private:
  unsigned entry_of_level(unsigned bin);
  unsigned nearest_to_colour(int r, int g, int b);
  unsigned nearest_search(int r, int g, int b) const;
  std::uint32_t fill_cell(unsigned bin);
  void ordered_row(const unsigned char* rgba, unsigned char* indices);
  void diffuse_row(const unsigned char* rgba, unsigned char* indices);

  std::uint32_t width_ = 0;
  dither_mode dither_ = dither_mode::none;
  bool exact_ = false;
  rounding round_ = rounding::truncate;
  std::uint32_t row_ = 0;
  unsigned count_ = 0;
  unsigned opaque_count_ = 0;
  unsigned char opaque_[256] = {};    // the indices of the opaque entries
  std::uint8_t shown_[256][3] = {};   // what each entry shows, in 8-bit values
  unsigned luma_[256] = {};           // for the order of the ordered dither's candidates
  unsigned transparent_index_ = 0;
  unsigned char by_green_[256] = {};  // the opaque entries in order of green
  // For each 5-bit colour the entry that is its texel (in an exact palette without dither),
  // and the entries that can be nearest to a colour of it, each found when first asked for.
  std::unique_ptr<std::uint16_t[]> by_level_;
  std::unique_ptr<std::uint32_t[]> cell_start_;
  std::unique_ptr<std::uint16_t[]> cell_count_;
  struct candidate {
    unsigned least;  // the least distance from the bin
    std::uint8_t entry;
  };
  std::unique_ptr<candidate[]> pool_;
  std::uint32_t pool_used_ = 0;
  // The ordered dither's candidates for recent colours, one place for each by a hash of it.
  std::unique_ptr<std::uint32_t[]> pattern_of_;
  std::unique_ptr<std::uint8_t[]> patterns_;
  // The diffusion's error, in sixteenths of an 8-bit step, three a pixel with a place at either
  // end: what this row has been sent, and what the next row is being sent.
  std::unique_ptr<std::int32_t[]> error_;
  std::size_t error_places_ = 0;
};

}  // namespace palette
}  // namespace tinctor

#endif
