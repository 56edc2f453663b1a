// Where the system could not mark the temporary for deletion, the Ctrl-C handler removes it by
// name.
#include "store/windows/signal_cleanup.hpp"

#include <signal.h>

#include <initializer_list>

#include "store/windows/system_calls.hpp"

namespace tinctor::windows {

wchar_t temporary_path[MAX_PATH * 4];
volatile LONG temporary_exists = 0;

namespace {

extern "C" void remove_temporary_and_end(int signal_number) {
  if (temporary_exists != 0) sys::delete_file_from_handler(temporary_path);
  sys::end_by_signal_from_handler(signal_number);
}

}  // namespace

void handle_ending_signals() {
  // As before the seam, a handler that cannot be set is no reason to fail a run: only that
  // signal, if it came, would then leave the temporary behind.
  for (const int s : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) sys::signal(s, remove_temporary_and_end);
}

}  // namespace tinctor::windows
