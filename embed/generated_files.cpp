#include "embed/generated_files.hpp"

#include <cstdio>

namespace tinctor {

namespace {

bool is_identifier_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string upper(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// A C string literal of `text`, whatever its bytes: a quote or backslash escaped, every '?' too
// (so that no trigraph such as ??/ forms under a strict standard), every byte outside printable
// ASCII as three octal digits (which, unlike \x, never runs on into the next character).
std::string c_string(const std::string& text) {
  std::string result = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || c == '?') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      result += octal;
    } else {
      result += c;
    }
  }
  return result + "\"";
}

// A name inside a comment: no "*/" to end it early and no "/*" to open one within it; bytes
// outside printable ASCII shown as '?'.
std::string comment_text(const std::string& text) {
  std::string result;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const char shown = byte < 0x20 || byte >= 0x7f ? '?' : c;
    if (!result.empty() && ((result.back() == '*' && shown == '/') || (result.back() == '/' && shown == '*')))
      result += ' ';
    result += shown;
  }
  return result;
}

// A path as the assembler's string, itself inside a C string literal.
std::string assembler_path(const std::string& path) {
  std::string quoted;
  for (const char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  const std::string literal = c_string(quoted);
  return literal.substr(1, literal.size() - 2);
}

const char* const written_by = "/* Written by tinctor-import --embed; do not edit. */\n";

// Shared by every library's header, once in a translation unit. Appended fields only, so that a
// game written for the first five still builds.
const char* const common_part =
    "#ifndef TINCTOR_TEXTURE_DEFINED\n"
    "#define TINCTOR_TEXTURE_DEFINED\n"
    "/* The console's texture formats, as tinctor-import --format names them. */\n"
    "enum tinctor_format {\n"
    "  TINCTOR_RGBA16, TINCTOR_RGBA32, TINCTOR_CI8, TINCTOR_CI4, TINCTOR_IA16, TINCTOR_IA8,\n"
    "  TINCTOR_IA4, TINCTOR_I8, TINCTOR_I4\n"
    "};\n"
    "struct tinctor_texture {\n"
    "  const char* name;             /* its path below the art folder, without its extension */\n"
    "  unsigned width;               /* in texels; 0 for raw pixels of no given width */\n"
    "  unsigned height;\n"
    "  unsigned long size;           /* bytes of data */\n"
    "  const unsigned char* data;    /* the texels as the console reads them, aligned to 8 */\n"
    "  enum tinctor_format format;\n"
    "  const unsigned char* palette; /* ci4 and ci8: rgba16 entries, aligned to 8; else null */\n"
    "  unsigned palette_entries;     /* 16, 256, or 0 where there is no palette */\n"
    "};\n"
    "\n"
    "/* The alignment of the arrays, told to the compiler where it takes it. */\n"
    "#if defined(__GNUC__) || defined(__clang__)\n"
    "#define TINCTOR_ALIGNED __attribute__((aligned(8)))\n"
    "#elif defined(__cplusplus) && __cplusplus >= 201103L\n"
    "#define TINCTOR_ALIGNED alignas(8)\n"
    "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n"
    "#define TINCTOR_ALIGNED _Alignas(8)\n"
    "#else\n"
    "#define TINCTOR_ALIGNED\n"
    "#endif\n"
    "#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)\n"
    "#define TINCTOR_INLINE static inline\n"
    "#elif defined(__GNUC__)\n"
    "#define TINCTOR_INLINE static __inline__\n"
    "#else\n"
    "#define TINCTOR_INLINE static\n"
    "#endif\n"
    "\n"
    "/* Texel i of a texture (rows top to bottom, 0 first) as the console reads it: its bytes are\n"
    "   high byte first, and of two 4-bit texels in a byte the first is the high half. The same\n"
    "   value on every host. On the console's big-endian CPU a 16-bit texture's texel is also\n"
    "   ((const uint16_t*)data)[i], which a little-endian host reads with its bytes swapped. */\n"
    "TINCTOR_INLINE unsigned long tinctor_texel(const struct tinctor_texture* texture, unsigned long i) {\n"
    "  const unsigned char* d = texture->data;\n"
    "  unsigned long first, next;\n"
    "  switch (texture->format) {\n"
    "    case TINCTOR_RGBA32:\n"
    "      d += 4 * i;\n"
    "      first = d[0];\n"
    "      next = d[1];\n"
    "      first = first << 8 | next;\n"
    "      next = d[2];\n"
    "      first = first << 8 | next;\n"
    "      next = d[3];\n"
    "      return first << 8 | next;\n"
    "    case TINCTOR_RGBA16:\n"
    "    case TINCTOR_IA16:\n"
    "      d += 2 * i;\n"
    "      first = d[0];\n"
    "      next = d[1];\n"
    "      return first << 8 | next;\n"
    "    case TINCTOR_CI8:\n"
    "    case TINCTOR_IA8:\n"
    "    case TINCTOR_I8:\n"
    "      return d[i];\n"
    "    default:\n"
    "      first = d[i / 2];\n"
    "      return i % 2 == 0 ? first >> 4 : first & 15u;\n"
    "  }\n"
    "}\n"
    "/* Entry i of a ci4 or ci8 texture's palette: an rgba16 texel, high byte first. */\n"
    "TINCTOR_INLINE unsigned tinctor_palette_entry(const struct tinctor_texture* texture, unsigned i) {\n"
    "  unsigned high = texture->palette[2 * i];\n"
    "  unsigned low = texture->palette[2 * i + 1];\n"
    "  return high << 8 | low;\n"
    "}\n"
    "#endif\n";

const char* const symbol_macros =
    "#define TINCTOR_TEXT(x) #x\n"
    "#define TINCTOR_NAME(x) TINCTOR_TEXT(x)\n"
    "#define TINCTOR_SYMBOL(x) TINCTOR_NAME(__USER_LABEL_PREFIX__) #x\n"
    "#if defined(__APPLE__)\n"
    "#define TINCTOR_SECTION \".const\"\n"
    "#elif defined(_WIN32)\n"
    "#define TINCTOR_SECTION \".section .rdata,\\\"dr\\\"\"\n"
    "#else\n"
    "#define TINCTOR_SECTION \".section .rodata\"\n"
    "#endif\n";

std::string embedded(const std::string& id, const std::string& path) {
  return "  \".balign 8\\n.globl \" TINCTOR_SYMBOL(" + id + ") \"\\n\" TINCTOR_SYMBOL(" + id +
         ") \":\\n.incbin \\\"" + assembler_path(path) + "\\\"\\n\"\n";
}

std::string bytes_part(const embedded_library& library) {
  std::string text = symbol_macros;
  text += "__asm__(TINCTOR_SECTION \"\\n\"\n";
  for (const embedded_texture& texture : library.textures) text += embedded(texture.id, texture.converted);
  for (const embedded_palette& palette : library.palettes) text += embedded(palette.id, palette.path);
  // Back to the code section, where the compiler expects to be after a top-level asm.
  return text + "  \".text\\n\");\n";
}

}  // namespace

std::string identifier_of(const std::string& library, const std::string& text) {
  std::string id = library + "_";
  for (const char c : text) id += is_identifier_byte(static_cast<unsigned char>(c)) ? c : '_';
  return id;
}

std::vector<std::string> reserved_identifiers(const std::string& library) {
  std::vector<std::string> names = {library + "_textures", library + "_texture_count", "tinctor_texture",
                                    "tinctor_format",     "tinctor_texel",            "tinctor_palette_entry"};
  for (const format_facts& facts : texture_formats) names.push_back("TINCTOR_" + upper(facts.name));
  return names;
}

std::string header_text(const embedded_library& library) {
  // The name's own case, so that libraries art and Art, both C identifiers, have guards apart.
  const std::string guard = "TINCTOR_" + library.name + "_H";
  std::string text = written_by;
  text += "#ifndef " + guard + "\n#define " + guard + "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
  text += common_part;
  text += "\nextern const struct tinctor_texture " + library.name + "_textures[];\n";
  text += "extern const unsigned " + library.name + "_texture_count;\n";
  for (const embedded_texture& texture : library.textures) {
    const std::string& id = texture.id;
    text += "\n/* " + comment_text(texture.name) + " */\nTINCTOR_ALIGNED extern const unsigned char " + id + "[];\n";
    text += "#define " + id + "_width " + std::to_string(texture.width) + "u\n";
    text += "#define " + id + "_height " + std::to_string(texture.height) + "u\n";
    text += "#define " + id + "_size " + std::to_string(texture.size) + "ul\n";
    text += "#define " + id + "_format TINCTOR_" + upper(texture.format->name) + "\n";
    if (texture.palette >= 0) {
      const embedded_palette& palette = library.palettes[static_cast<std::size_t>(texture.palette)];
      if (palette.id != id + "_palette") text += "#define " + id + "_palette " + palette.id + "\n";
    }
  }
  // Named by the textures that use it, not by its file, so that the header is the same
  // whatever folder the build is in.
  for (std::size_t p = 0; p < library.palettes.size(); ++p) {
    std::size_t users = 0;
    const std::string* first = nullptr;
    for (const embedded_texture& texture : library.textures) {
      if (texture.palette < 0 || static_cast<std::size_t>(texture.palette) != p) continue;
      if (first == nullptr) first = &texture.name;
      ++users;
    }
    std::string about = "a palette";
    if (first != nullptr) {
      about = "the palette of " + comment_text(*first);
      if (users > 1) about += " and " + std::to_string(users - 1) + " more";
    }
    text += "\n/* " + about + " */\nTINCTOR_ALIGNED extern const unsigned char " + library.palettes[p].id + "[];\n";
  }
  return text + "\n#ifdef __cplusplus\n}\n#endif\n#endif\n";
}

std::string bytes_text(const embedded_library& library) { return written_by + bytes_part(library); }

std::string table_text(const embedded_library& library, bool with_bytes) {
  std::string text = written_by;
  text += "#include " + c_string(library.header_file) + "\n\n";
  if (with_bytes) text += bytes_part(library) + "\n";
  text += "const struct tinctor_texture " + library.name + "_textures[] = {\n";
  for (const embedded_texture& texture : library.textures) {
    const std::string& id = texture.id;
    text += "  { " + c_string(texture.name) + ", " + id + "_width, " + id + "_height, " + id + "_size, " + id + ", " +
            id + "_format, ";
    if (texture.palette >= 0) {
      const embedded_palette& palette = library.palettes[static_cast<std::size_t>(texture.palette)];
      text += palette.id + ", " + std::to_string(palette.entries) + "u },\n";
    } else {
      text += "0, 0 },\n";
    }
  }
  // C has no empty array: a library of no texture holds one entry of nothing, and counts 0.
  if (library.textures.empty()) text += "  { 0, 0, 0, 0, 0, TINCTOR_RGBA16, 0, 0 }\n";
  text += "};\nconst unsigned " + library.name + "_texture_count = " + std::to_string(library.textures.size()) + ";\n";
  return text;
}

}  // namespace tinctor
