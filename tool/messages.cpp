#include "tool/messages.hpp"

#include <cstdio>
#include <cstring>

#include "store/store.hpp"

namespace tinctor {

namespace {

struct message_entry {
  message id;
  const char* text;
};

constexpr message_entry messages[] = {
    {message::banner, "\n TINCTOR %s\n"},
    {message::converted, "\n Well converted!\n"},
    {message::purpose, " Converts from 24 RGB to n64-like 16bit\n"},
    {message::usage, "\n Usage %s source24.raw destination16.raw\n"},
    {message::source_not_found, "\n Error ! File %s not found !\n"},
    {message::source_not_positioned, "\n Read Error ! File not positioned\n"},
    {message::source_length, "\n Read Error ! I can't fetch the file lenght\n"},
    {message::out_of_memory, "\n Out of memory Error\n"},
    {message::source_read, "\n Read Error on file %s !\n"},
    {message::destination_refused, "\n Error ! File %s gives me some problem !\n"},
    {message::destination_write, "\n Write Error on file %s\n"},
};

constexpr bool in_order() {
  if (sizeof messages / sizeof messages[0] != message_count) return false;
  for (std::size_t i = 0; i < message_count; ++i) {
    if (static_cast<std::size_t>(messages[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order(), "one entry per message, in the order of the enum");

}  // namespace

const char* message_text(message m) { return messages[static_cast<std::size_t>(m)].text; }

void print_message(message m, const char* value) {
  const char* const text = message_text(m);
  const char* const marker = std::strstr(text, value_marker);
#if defined(_WIN32)
  // Through the store's seam, in one write where it fits.
  message_output out;
  if (marker == nullptr) {
    out.add(text, std::strlen(text));
  } else {
    out.add(text, static_cast<std::size_t>(marker - text));
    out.add(value, std::strlen(value));
    const char* const rest = marker + (sizeof value_marker - 1);
    out.add(rest, std::strlen(rest));
  }
  out.finish();
#else
  if (marker == nullptr) {
    std::fputs(text, stdout);
  } else {
    std::fwrite(text, 1, static_cast<std::size_t>(marker - text), stdout);
    std::fputs(value, stdout);
    std::fputs(marker + (sizeof value_marker - 1), stdout);
  }
  std::fflush(stdout);
#endif
}

}  // namespace tinctor
