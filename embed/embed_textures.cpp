#include "embed/embed_textures.hpp"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "embed/generated_files.hpp"
#include "embed/texture_list.hpp"
#include "import/decode_picture.hpp"
#include "companion/failure_reason.hpp"
#include "import/picture_facts.hpp"
#include "store/store.hpp"

namespace tinctor {

namespace {

constexpr int embed_done = 0;
constexpr int embed_failed = 1;
constexpr int embed_usage = 2;

const char* const embed_usage_line = "usage: tinctor-import --embed NAME LIST HEADER TABLE [BYTES]\n";

void say(const std::string& message) { std::fprintf(stderr, "tinctor-import: %s\n", message.c_str()); }

// The length of a file, or false with `problem` set.
bool length_of(const std::string& path, std::uint64_t& length, std::string& problem) {
  source_file file;
  std::int64_t found = 0;
  switch (file.open(path.c_str(), found)) {
    case source_result::done:
      length = static_cast<std::uint64_t>(found);
      return true;
    case source_result::not_found:
      problem = "cannot open " + path + failure_reason(file.error());
      return false;
    case source_result::is_folder:
      problem = "cannot read " + path + ": it is a folder";
      return false;
    case source_result::read_failed:
    case source_result::not_positioned:
    case source_result::no_length:
      break;
  }
  problem = "cannot read " + path;
  return false;
}

enum class read_result { done, missing, failed };

// A whole file of at most `most` bytes.
read_result read_whole(const std::string& path, std::uint64_t most, std::string& text, std::string& problem) {
  source_file file;
  std::int64_t length = 0;
  const source_result opened = file.open(path.c_str(), length);
  if (opened == source_result::not_found) {
    problem = "cannot open " + path + failure_reason(file.error());
    return read_result::missing;
  }
  if (opened != source_result::done) {
    problem = opened == source_result::is_folder ? "cannot read " + path + ": it is a folder" : "cannot read " + path;
    return read_result::failed;
  }
  if (static_cast<std::uint64_t>(length) > most) {
    problem = path + " holds " + std::to_string(length) + " bytes, more than the " + std::to_string(most) +
              " taken here";
    return read_result::failed;
  }
  text.assign(static_cast<std::size_t>(length), '\0');
  if (length > 0 && !file.read(reinterpret_cast<unsigned char*>(&text[0]), text.size())) {
    problem = "cannot read " + path + failure_reason(file.error());
    return read_result::failed;
  }
  return read_result::done;
}

bool is_picture(const std::string& path) {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".png";
}

bool is_identifier(const char* text) {
  if (*text == '\0' || (*text >= '0' && *text <= '9')) return false;
  for (const char* c = text; *c != '\0'; ++c) {
    const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
    if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return false;
  }
  return true;
}

// The header's file name, as the table's #include gives it; only plain characters, so that no
// path of the build's can make the include mean another file.
bool header_file_of(const std::string& path, std::string& file) {
  const std::string::size_type slash = path.find_last_of("/\\");
  file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (file.empty()) return false;
  for (const char c : file) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// Bytes of `texels` texels of a format: 4-bit texels two a byte.
std::uint64_t bytes_of(const format_facts& format, std::uint64_t texels) {
  return (texels * format.texel_bits + 7) / 8;
}

// Identifiers and who gives them; a second giver is a clash, reported once per identifier.
class identifiers {
 public:
  explicit identifiers(const std::string& library) {
    for (const std::string& name : reserved_identifiers(library)) owners_[name] = {"the library's own " + name, SIZE_MAX};
  }
  // `entry` tells apart two entries of the list that name one source.
  void claim(const std::string& id, const std::string& owner, std::size_t entry, std::vector<std::string>& wrong) {
    const auto found = owners_.find(id);
    if (found == owners_.end()) {
      owners_[id] = {owner, entry};
    } else if (found->second.entry != entry && reported_.insert({found->second.entry, entry}).second) {
      // Once for two textures, by the first identifier they share.
      wrong.push_back(found->second.owner + " and " + owner + " both give the identifier " + id);
    }
  }

 private:
  struct giver {
    std::string owner;
    std::size_t entry;
  };
  std::map<std::string, giver> owners_;
  std::set<std::pair<std::size_t, std::size_t>> reported_;
};

// The size of one texture from its picture's header or its raw pixels, checked against its file.
void measure(const listed_texture& listed, const std::string& prefix, embedded_texture& texture,
             std::vector<std::string>& wrong) {
  std::string problem;
  std::uint64_t size = 0;
  if (!length_of(listed.converted, size, problem)) {
    wrong.push_back(problem);
    return;
  }
  texture.size = size;
  if (is_picture(listed.source)) {
    std::string bytes;
    if (read_whole(listed.source, memory_budget, bytes, problem) != read_result::done) {
      wrong.push_back(problem);
      return;
    }
    picture_facts facts;
    if (read_picture_facts(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), facts) !=
        decode_result::done) {
      wrong.push_back(prefix + listed.source + " is not a PNG picture whose header can be read");
      return;
    }
    texture.width = facts.width;
    texture.height = facts.height;
    if (bytes_of(*listed.format, texture.width * texture.height) != size) {
      wrong.push_back(prefix + std::to_string(texture.width) + " x " + std::to_string(texture.height) +
                      " pixels, but " + std::to_string(size) + " bytes of texels");
    }
    return;
  }
  if (listed.format->format != texture_format::rgba16) {
    wrong.push_back(prefix + listed.source + " is raw pixels, which TINCTOR makes rgba16 only, not " +
                    listed.format->name);
    return;
  }
  std::uint64_t length = 0;
  if (!length_of(listed.source, length, problem)) {
    wrong.push_back(problem);
    return;
  }
  if (length < 3) {
    wrong.push_back(prefix + listed.source + " holds " + std::to_string(length) +
                    (length == 1 ? " byte" : " bytes") + ", less than one pixel of 3");
    return;
  }
  const std::uint64_t pixels = length / 3;
  if (listed.width != 0 && pixels % listed.width != 0) {
    wrong.push_back(prefix + std::to_string(pixels) + " texels are not whole rows of WIDTH " +
                    std::to_string(listed.width));
    return;
  }
  if (2 * pixels != size) {
    wrong.push_back(prefix + std::to_string(pixels) + " pixels in " + listed.source + ", but " +
                    std::to_string(size) + " bytes of texels");
    return;
  }
  texture.width = listed.width;
  texture.height = listed.width == 0 ? 0 : pixels / listed.width;
}

// The library from its list, or false with everything wrong in `wrong`.
bool resolve(const std::string& name, const std::vector<listed_texture>& listed, embedded_library& library,
             std::vector<std::string>& wrong) {
  identifiers ids(name);
  std::map<std::string, int> palette_index;
  for (std::size_t entry = 0; entry < listed.size(); ++entry) {
    const listed_texture& item = listed[entry];
    const std::string prefix = name + ": " + item.name + ": ";
    embedded_texture texture;
    texture.name = item.name;
    texture.id = identifier_of(name, item.name);
    texture.format = item.format;
    texture.converted = item.converted;
    for (const char* suffix : {"", "_width", "_height", "_size", "_format"})
      ids.claim(texture.id + suffix, item.source, entry, wrong);
    measure(item, prefix, texture, wrong);

    const unsigned entries = item.format->palette_size;
    if (entries == 0 && !item.palette.empty()) {
      wrong.push_back(prefix + "a texture of " + item.format->name + " has no palette, but " + item.palette +
                      " is given");
    } else if (entries != 0 && item.palette.empty()) {
      wrong.push_back(prefix + "a texture of " + item.format->name + " needs its palette");
    } else if (entries != 0) {
      const auto found = palette_index.find(item.palette);
      if (found != palette_index.end()) {
        texture.palette = found->second;
      } else {
        embedded_palette palette;
        palette.path = item.palette;
        palette.entries = entries;
        palette.id = identifier_of(name, item.palette_name.empty() ? item.name : item.palette_name) + "_palette";
        ids.claim(palette.id, item.palette, entry, wrong);
        std::uint64_t length = 0;
        std::string problem;
        if (!length_of(item.palette, length, problem)) {
          wrong.push_back(problem);
        } else if (length != 2u * entries) {
          wrong.push_back(prefix + "the palette " + item.palette + " holds " + std::to_string(length) +
                          " bytes, not the " + std::to_string(entries) + " entries of " + item.format->name);
        }
        texture.palette = static_cast<int>(library.palettes.size());
        palette_index[item.palette] = texture.palette;
        library.palettes.push_back(palette);
      }
      const embedded_palette& palette = library.palettes[static_cast<std::size_t>(texture.palette)];
      if (palette.entries != entries) {
        wrong.push_back(prefix + "the palette " + item.palette + " has " + std::to_string(palette.entries) +
                        " entries, not the " + std::to_string(entries) + " of " + item.format->name);
      }
      if (palette.id != texture.id + "_palette") ids.claim(texture.id + "_palette", item.source, entry, wrong);
    }
    library.textures.push_back(texture);
  }
  return wrong.empty();
}

// Written whole, and only where the content differs, so that what depends on it is not made
// again for nothing.
bool write_if_changed(const std::string& path, const std::string& text) {
  std::string old;
  std::string problem;
  if (read_whole(path, text.size(), old, problem) == read_result::done && old == text) return true;
  destination_store store;
  if (store.open(path.c_str()) == store_result::done &&
      store.write(reinterpret_cast<const unsigned char*>(text.data()), text.size()) &&
      store.commit() == store_result::done) {
    return true;
  }
  say("cannot write " + path + failure_reason(store.error()));
  store.abandon();
  return false;
}

}  // namespace

int embed_textures(int argument_count, char** arguments) {
  begin_run();
  if (argument_count != 4 && argument_count != 5) {
    std::fputs(embed_usage_line, stderr);
    return embed_usage;
  }
  const std::string name = arguments[0];
  const std::string list_path = arguments[1];
  const std::string header_path = arguments[2];
  const std::string table_path = arguments[3];
  const bool apart = argument_count == 5;
  if (!is_identifier(name.c_str())) {
    say("the library's name '" + name + "' is not a C identifier (letters, digits, underscores)");
    return embed_usage;
  }
  embedded_library library;
  library.name = name;
  if (!header_file_of(header_path, library.header_file)) {
    say("the header's file name in " + header_path + " may hold only letters, digits, '_', '-' and '.'");
    return embed_usage;
  }

  std::string list_text;
  std::string problem;
  if (read_whole(list_path, memory_budget, list_text, problem) != read_result::done) {
    say(problem);
    return embed_failed;
  }
  std::vector<listed_texture> listed;
  if (!read_texture_list(list_text, listed, problem)) {
    say(list_path + ": " + problem);
    return embed_failed;
  }
  std::vector<std::string> wrong;
  if (!resolve(name, listed, library, wrong)) {
    for (const std::string& message : wrong) say(message);
    return embed_failed;
  }
  if (!write_if_changed(header_path, header_text(library))) return embed_failed;
  if (!write_if_changed(table_path, table_text(library, !apart))) return embed_failed;
  if (apart && !write_if_changed(arguments[4], bytes_text(library))) return embed_failed;
  return embed_done;
}

}  // namespace tinctor
