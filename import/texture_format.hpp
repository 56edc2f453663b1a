// The texture formats the console's texture unit reads, as tinctor-import writes them: one
// table that the command line, --help, the pixel rules, the encoders and the texture-memory
// check all read. A new format is its encoder (texel_encoders.hpp) and its line here.
#ifndef TINCTOR_IMPORT_TEXTURE_FORMAT_HPP
#define TINCTOR_IMPORT_TEXTURE_FORMAT_HPP

#include <cstddef>
#include <cstring>

#include "import/texel_encoders.hpp"

namespace tinctor {

enum class texture_format { rgba16, rgba32, ci8, ci4, ia16, ia8, ia4, i8, i4 };

struct format_facts {
  texture_format format;
  const char* name;       // as given to --format, and the texture's extension
  unsigned texel_bits;    // 4, 8, 16 or 32
  unsigned palette_size;  // 16 or 256 entries for the colour-indexed formats, else 0
  unsigned colour_bits;   // each colour component's (or the intensity's) bits; 0: a palette's index
  unsigned alpha_bits;    // 0 (none: a transparent pixel is intensity 0), 1, 4 or 8
  bool intensity;         // one intensity from the three components (texel_encoders.hpp)
  texel_encoder encode;
};

constexpr format_facts texture_formats[] = {
    {texture_format::rgba16, "rgba16", 16, 0, 5, 1, false, encode_rgba16},
    {texture_format::rgba32, "rgba32", 32, 0, 8, 8, false, encode_rgba32},
    {texture_format::ci8, "ci8", 8, 256, 0, 1, false, encode_index},
    {texture_format::ci4, "ci4", 4, 16, 0, 1, false, encode_index},
    {texture_format::ia16, "ia16", 16, 0, 8, 8, true, encode_ia16},
    {texture_format::ia8, "ia8", 8, 0, 4, 4, true, encode_ia8},
    {texture_format::ia4, "ia4", 4, 0, 3, 1, true, encode_ia4},
    {texture_format::i8, "i8", 8, 0, 8, 0, true, encode_i8},
    {texture_format::i4, "i4", 4, 0, 4, 0, true, encode_i4},
};

constexpr const format_facts& facts_of(texture_format format) {
  return texture_formats[static_cast<std::size_t>(format)];
}

// nullptr for a name that is not a format.
inline const format_facts* find_format(const char* name) {
  for (const format_facts& facts : texture_formats)
    if (std::strcmp(facts.name, name) == 0) return &facts;
  return nullptr;
}

}  // namespace tinctor

#endif
