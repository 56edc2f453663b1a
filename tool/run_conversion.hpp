#ifndef TINCTOR_TOOL_RUN_CONVERSION_HPP
#define TINCTOR_TOOL_RUN_CONVERSION_HPP

namespace tinctor {

// Exit statuses, which build scripts rely on.
constexpr int status_converted = 0;
constexpr int status_failed = 1;
constexpr int status_usage = 2;

// One whole run: banner, argument check, load, convert, store, closing message. Every
// message goes to standard output. Returns the exit status.
int run_conversion(int argument_count, char** arguments);

}  // namespace tinctor

#endif
