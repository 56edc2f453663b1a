// PNG pictures, decoded from memory with libpng, with the checks for the damage libpng lets
// through. Samples are taken as stored (no gamma, chromaticity or profile is applied, and the
// chunks that carry them, text, time and every other chunk the pixels do not need are skipped
// unread): fewer than 8 bits are scaled to the full range, 16 bits are rounded to the nearest
// 8-bit value, grey becomes equal red, green and blue; alpha likewise (a colour key's pixels
// 0, the others 255). A palette index beyond the palette and a transparency chunk that is out
// of place, of the wrong length or repeated are damage, as libpng would otherwise drop them
// silently.
#ifndef TINCTOR_IMPORT_PNG_DECODER_HPP
#define TINCTOR_IMPORT_PNG_DECODER_HPP

#include "import/picture_decoder.hpp"

namespace tinctor {

bool is_png(const unsigned char* data, std::size_t size);

decode_result decode_png(const unsigned char* data, std::size_t size, const decoder_limits& limits, rgba_sink& sink,
                         decoder_report& report);

// Worked out from the header alone before any of it is set aside: `file_size` bytes of file;
// libpng's two rows (at most 8 bytes a pixel each), the row as decoded (at most 8 bytes a
// pixel) and the rows on their way (7 bytes a pixel, in pieces of at least 64 Ki pixels); for
// an interlaced picture the whole of it at 4 bytes a pixel; `after_per_pixel` a pixel of a row
// for what follows; and 5 MiB for the program, libpng and zlib.
std::uint64_t png_memory_needed(const picture_facts& facts, std::uint64_t file_size, std::uint64_t after_per_pixel);

}  // namespace tinctor

#endif
