// A plain reference for the direct texture formats, written from their rules, which the
// importer's end-to-end tests and the pixel rules' own tests (on every build, the cross builds
// included) both check against.
#ifndef TINCTOR_TESTS_FORMAT_REFERENCE_HPP
#define TINCTOR_TESTS_FORMAT_REFERENCE_HPP

#include <array>
#include <string>
#include <vector>

namespace format_reference {

struct format_layout {
  const char* name;
  unsigned texel_bits;
  unsigned colour_bits;  // of each colour component, or of the intensity
  unsigned alpha_bits;   // 0: none
  bool intensity;
};

extern const format_layout direct_formats[7];

// The value a level of `bits` bits is shown as: its bits repeated from the top.
unsigned shown_of(unsigned v, unsigned bits);

// The texels of a format, from 8-bit red, green, blue and alpha: the alpha rule (one bit or
// none: opaque from 128; more: the format's bits), the intensity (77 R + 150 G + 29 B + 128)
// >> 8, each component's bits (top bits, or the nearest level), a dark opaque pixel (below 8 in
// all three as kept) transparent only with the key, then the fields as the console reads them,
// high byte and high nibble first.
std::string texels(const std::vector<std::array<unsigned, 4>>& pixels, const format_layout& f, bool key, bool nearest);

}  // namespace format_reference

#endif
