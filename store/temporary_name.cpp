// The fresh name of a temporary beside the destination, the same on every system: random, so
// that nobody can make the names a run will try before it tries them.
#include <cstring>

#include "store/platform_contract.hpp"

namespace tinctor {

namespace {

constexpr char suffix_start[] = ".tinctor-";
constexpr std::size_t suffix_start_length = sizeof suffix_start - 1;
// Where the folder's names are too short for the usual suffix.
constexpr char short_start[] = ".t";
constexpr std::size_t short_start_length = sizeof short_start - 1;
// The fewest random characters a fresh name carries: 40 bits.
constexpr std::size_t fewest_tag_characters = 8;

}  // namespace

bool random_tag(char* tag, std::size_t length) {
  unsigned char bytes[64];
  if (length > sizeof bytes || !draw_random(bytes, length)) return false;
  // Five bits a character, from 32 that every file system takes in a name.
  constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuv";
  for (std::size_t i = 0; i < length; ++i) tag[i] = alphabet[bytes[i] & 31u];
  return true;
}

step_result fresh_name(const owned_bytes& name, std::size_t longest, owned_bytes& result) {
  const bool usual = longest > suffix_start_length + tag_characters;
  if (!usual && longest < short_start_length + fewest_tag_characters) return step_result::failed;
  std::size_t tag_length = tag_characters;
  if (!usual && longest - short_start_length < tag_length) tag_length = longest - short_start_length;
  char tag[tag_characters];
  if (!random_tag(tag, tag_length)) return step_result::failed;
  // NAME.tinctor-TAG, NAME cut short where the whole would pass `longest` bytes; .tTAG where
  // even a cut NAME leaves no room.
  const char* start = usual ? suffix_start : short_start;
  const std::size_t start_length = usual ? suffix_start_length : short_start_length;
  const std::size_t room = usual ? longest - start_length - tag_length : 0;
  std::size_t kept = name.size() < room ? name.size() : room;
  // Never inside a character of UTF-8, which would make a name that is not UTF-8 at all (on
  // Windows, one no path is made of); elsewhere it keeps the name readable.
  while (kept > 0 && kept < name.size() && (name.data()[kept] & 0xc0u) == 0x80u) --kept;
  const std::size_t total = kept + start_length + tag_length;
  if (!result.reserve(total) || !result.assign(name.data(), kept)) return step_result::no_memory;
  std::memcpy(result.data() + kept, start, start_length);
  std::memcpy(result.data() + kept + start_length, tag, tag_length);
  result.data()[total] = 0;
  result.set_size(total);
  return step_result::done;
}

}  // namespace tinctor
