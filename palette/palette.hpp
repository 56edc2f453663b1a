// Palettes for the colour-indexed textures: chosen in the console's own 5-bit levels, since the
// palette is what the console shows, then each picture mapped to it with the importer's
// dithers. Pure: no I/O; the same bytes on every host.
#ifndef TINCTOR_PALETTE_PALETTE_HPP
#define TINCTOR_PALETTE_PALETTE_HPP

#include <cstddef>
#include <cstdint>

#include "import/dither.hpp"

namespace tinctor {
namespace palette {

// At most 256 entries of 5-5-5-1 texels, as the console reads them; entries past `count` are 0.
// Where any pixel counted was transparent, one entry is the transparent texel 0x0000.
struct texel_palette {
  std::uint16_t entries[256] = {};
  unsigned count = 0;
};

// Every colour of one or more pictures, counted in constant memory (first pass).
// Rows are 4 bytes a pixel, red, green, blue, alpha, with alpha already decided: 0 transparent,
// 255 opaque.
class colour_census {
 public:
  colour_census();
  void add_rows(const unsigned char* rgba, std::uint32_t width, std::uint32_t count);
  // ... private state chosen by the palette's own code
};

// At most `most_entries` (16 or 256) entries for everything counted. Deterministic. Where the
// distinct 5-5-5-1 texels counted are no more than `most_entries`, the palette is exactly them.
// False only where memory the choice needs could not be had.
bool choose_palette(const colour_census& census, unsigned most_entries, texel_palette& palette);

// Maps rows to palette indices (second pass), one byte an index, with the dither asked for
// (the rounding setting does not apply: each pixel goes to an entry of the palette).
class palette_mapper {
 public:
  // False when memory for the dither's rows cannot be had.
  bool begin(std::uint32_t width, const texel_palette& palette, dither_mode dither);
  // `count` rows of 4 * width bytes in, `count` rows of width indices out; across calls, top to
  // bottom; how the rows are split across calls does not change the indices.
  void rows(const unsigned char* rgba, std::uint32_t count, unsigned char* indices);
  // ... private state chosen by the palette's own code
};

}  // namespace palette
}  // namespace tinctor

#endif
