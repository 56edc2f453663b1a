/*
 * Keeps the tool's texts in a table indexed by the message enum and prints them, with at most one
 * value copied in. print_message gets the text from message_text, splits it at the marker and
 * passes the result to write_standard_output.
 */
#include "tool/messages.hpp"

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

// Lets message_text index the table by the enum's value: a missing, extra or swapped entry stops
// the build.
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
  if (marker == nullptr) {
    write_standard_output(text, std::strlen(text));
    return;
  }
  const std::size_t head = static_cast<std::size_t>(marker - text);
  // sizeof counts the closing zero, so 3 - 1 skips the marker's two characters. The banner has a
  // head of 10 bytes and a tail of 1, so a 5-byte value makes 16.
  const char* const tail = marker + (sizeof value_marker - 1);
  const std::size_t value_length = std::strlen(value);
  const std::size_t tail_length = std::strlen(tail);
  // In one write where it fits, so that a message is not torn among others' output.
  char whole[1024];
  // Lengths are passed along, so no closing zero is stored and exactly 1024 bytes still fit.
  if (head + value_length + tail_length <= sizeof whole) {
    std::memcpy(whole, text, head);
    std::memcpy(whole + head, value, value_length);
    std::memcpy(whole + head + value_length, tail, tail_length);
    write_standard_output(whole, head + value_length + tail_length);
    return;
  }
  // A longer message takes up to three writes, and a false result from one skips the rest.
  if (write_standard_output(text, head) && write_standard_output(value, value_length)) {
    write_standard_output(tail, tail_length);
  }
}

}  // namespace tinctor
