// The texture formats the console's texture unit reads, as tinctor-import writes them: one
// table that the command line, --help, the encoders and the texture-memory check all read.
#ifndef TINCTOR_IMPORT_TEXTURE_FORMAT_HPP
#define TINCTOR_IMPORT_TEXTURE_FORMAT_HPP

#include <cstddef>
#include <cstring>

namespace tinctor {

enum class texture_format { rgba16, rgba32, ci8, ci4, ia16, ia8, ia4, i8, i4 };

struct format_facts {
  texture_format format;
  const char* name;       // as given to --format, and the texture's extension
  unsigned texel_bits;    // 4, 8, 16 or 32
  unsigned palette_size;  // 16 or 256 entries for the colour-indexed formats, else 0
};

constexpr format_facts texture_formats[] = {
    {texture_format::rgba16, "rgba16", 16, 0}, {texture_format::rgba32, "rgba32", 32, 0},
    {texture_format::ci8, "ci8", 8, 256},       {texture_format::ci4, "ci4", 4, 16},
    {texture_format::ia16, "ia16", 16, 0},     {texture_format::ia8, "ia8", 8, 0},
    {texture_format::ia4, "ia4", 4, 0},        {texture_format::i8, "i8", 8, 0},
    {texture_format::i4, "i4", 4, 0},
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
