// Everything the tool prints, each text once. Scripts match on these texts, so they stay as
// they are, spelling included; README.md and docs/TINCTOR.1 list the same texts, and a test
// holds the three together.
#ifndef TINCTOR_TOOL_MESSAGES_HPP
#define TINCTOR_TOOL_MESSAGES_HPP

#include <cstddef>

namespace tinctor {

enum class message {
  banner,                // `%s` the version
  converted,
  purpose,               // first of the two usage lines
  usage,                 // `%s` the name the tool was started by
  source_not_found,      // `%s` the source
  source_not_positioned,
  source_length,
  out_of_memory,
  source_read,           // `%s` the source
  destination_refused,   // `%s` the destination
  destination_write,     // `%s` the destination
};

inline constexpr std::size_t message_count = static_cast<std::size_t>(message::destination_write) + 1;

// Where `value` goes in a text that takes one.
inline constexpr const char value_marker[] = "%s";

// The text as the table holds it, marker included.
const char* message_text(message m);

// Prints the text to standard output with `value` copied in place of its marker (the text is
// never a format, so a value or a wording with `%` prints as it is), then flushes, so that a
// run that is killed has still shown what it said. A standard output that is gone changes
// nothing else.
void print_message(message m, const char* value = "");

}  // namespace tinctor

#endif
