#include "embed/embed_textures.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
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

// Through the console's own writing on Windows, so that a name beyond ASCII reads right.
void say(const std::string& message) {
  const std::string line = "tinctor-import: " + message + "\n";
  write_standard_error(line.data(), line.size());
}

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

// A whole file of at most `most` bytes, in `bytes` (untouched when empty), its length in `size`.
read_result read_whole(const std::string& path, std::uint64_t most, byte_buffer& bytes, std::size_t& size,
                       std::string& problem) {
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
  size = static_cast<std::size_t>(length);
  if (size > 0 && !bytes.obtain(size)) {
    problem = "not enough memory to read " + path;
    return read_result::failed;
  }
  if (size > 0 && !file.read(bytes.data(), size)) {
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
    byte_buffer bytes;
    std::size_t length = 0;
    if (read_whole(listed.source, memory_budget, bytes, length, problem) != read_result::done) {
      wrong.push_back(problem);
      return;
    }
    picture_facts facts;
    const decode_result read = read_picture_facts(bytes.data(), length, facts);
    if (read == decode_result::out_of_memory) {
      wrong.push_back("not enough memory to read " + listed.source);
      return;
    }
    if (read != decode_result::done) {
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
    wrong.push_back(prefix + std::to_string(pixels) + " pixels are not whole rows of WIDTH " +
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
  byte_buffer old;
  std::size_t length = 0;
  std::string problem;
  if (read_whole(path, text.size(), old, length, problem) == read_result::done && length == text.size() &&
      (length == 0 || std::memcmp(old.data(), text.data(), length) == 0)) {
    return true;
  }
  old.release();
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

int embed_library(int argument_count, char** arguments);

}  // namespace

int embed_textures(int argument_count, char** arguments) {
  begin_run();
  if (argument_count != 4 && argument_count != 5) {
    write_standard_error(embed_usage_line, std::strlen(embed_usage_line));
    return embed_usage;
  }
  // The files are read into checked buffers; what is left to run out is the names and texts of
  // a library, small but held in the standard library's strings, whose only failure is a throw.
  try {
    return embed_library(argument_count, arguments);
  } catch (const std::bad_alloc&) {
    say(std::string("not enough memory to make the library ") + arguments[0]);
    return embed_failed;
  }
}

namespace {

int embed_library(int argument_count, char** arguments) {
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

  byte_buffer list_bytes;
  std::size_t list_size = 0;
  std::string problem;
  if (read_whole(list_path, memory_budget, list_bytes, list_size, problem) != read_result::done) {
    say(problem);
    return embed_failed;
  }
  const std::string list_text =
      list_size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(list_bytes.data()), list_size);
  list_bytes.release();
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

}  // namespace

}  // namespace tinctor
