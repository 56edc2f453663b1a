// Paths made for the system from the UTF-8 the programs hold them in, and the conversion both
// ways.
#include "store/windows/wide_path.hpp"

#include <windows.h>

#include <cstdint>
#include <utility>

namespace tinctor::windows {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

}  // namespace

std::size_t decode_character(const unsigned char* text, std::size_t size, wchar_t units[2],
                             std::size_t& unit_count) {
  if (size == 0) return 0;
  const unsigned char lead = text[0];
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    units[0] = static_cast<wchar_t>(lead);
    unit_count = 1;
    return 1;
  } else if ((lead & 0xe0) == 0xc0) {
    length = 2;
    value = lead & 0x1fu;
    least = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    value = lead & 0x0fu;
    least = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    value = lead & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (size < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(text[i])) return 0;
    value = (value << 6) | (text[i] & 0x3fu);
  }
  if (value < least || value > 0x10ffff) return 0;
  if (value >= 0x10000) {
    value -= 0x10000;
    units[0] = static_cast<wchar_t>(0xd800 + (value >> 10));
    units[1] = static_cast<wchar_t>(0xdc00 + (value & 0x3ff));
    unit_count = 2;
    return length;
  }
  // A high surrogate followed by a low one is a pair, which has the four-byte form alone: two
  // spellings of one name would let a name be taken for another.
  if (value >= 0xd800 && value < 0xdc00 && size >= length + 3 && text[length] == 0xed &&
      (text[length + 1] & 0xf0) == 0xb0) {
    return 0;
  }
  units[0] = static_cast<wchar_t>(value);
  unit_count = 1;
  return length;
}

std::size_t encode_units(const wchar_t* units, std::size_t count, char* bytes) {
  std::size_t made = 0;
  const auto put = [&](std::uint32_t byte) {
    if (bytes != nullptr) bytes[made] = static_cast<char>(byte);
    ++made;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value = static_cast<std::uint16_t>(units[i]);
    if (value >= 0xd800 && value < 0xdc00 && i + 1 < count) {
      const std::uint32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xdc00 && low < 0xe000) {
        value = 0x10000 + ((value - 0xd800) << 10) + (low - 0xdc00);
        ++i;
      }
    }
    if (value < 0x80) {
      put(value);
    } else if (value < 0x800) {
      put(0xc0 | (value >> 6));
      put(0x80 | (value & 0x3f));
    } else if (value < 0x10000) {
      put(0xe0 | (value >> 12));
      put(0x80 | ((value >> 6) & 0x3f));
      put(0x80 | (value & 0x3f));
    } else {
      put(0xf0 | (value >> 18));
      put(0x80 | ((value >> 12) & 0x3f));
      put(0x80 | ((value >> 6) & 0x3f));
      put(0x80 | (value & 0x3f));
    }
  }
  return made;
}

step_result wide_path::make(const char* text, std::size_t size, const char* more,
                            std::size_t more_size) {
  // A byte makes at most one UTF-16 unit (four make two), so the length in bytes is room
  // enough.
  const std::size_t total = size + more_size;
  if (total >= SIZE_MAX / 2 - 1) return step_result::failed;
  units_ = short_;
  if (total + 1 > short_room) {
    if (!long_.reserve(2 * total + 2)) return step_result::no_memory;
    units_ = reinterpret_cast<wchar_t*>(long_.data());
  }
  std::size_t made = 0;
  for (const auto& [part, part_size] : {std::pair{text, size}, std::pair{more, more_size}}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(part);
    for (std::size_t at = 0; at < part_size;) {
      std::size_t count = 0;
      const std::size_t taken = decode_character(bytes + at, part_size - at, units_ + made, count);
      // A zero byte would end the name early, the system taking a shorter one.
      if (taken == 0 || bytes[at] == 0) return step_result::failed;
      at += taken;
      made += count;
    }
  }
  units_[made] = L'\0';
  return step_result::done;
}

}  // namespace tinctor::windows
