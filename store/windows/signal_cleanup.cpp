// Where the system could not mark the temporary for deletion, the Ctrl-C handler removes it by
// name.
#include "store/windows/signal_cleanup.hpp"

#include <signal.h>

#include <initializer_list>

namespace tinctor::windows {

char temporary_path[MAX_PATH * 4];
volatile LONG temporary_exists = 0;

namespace {

extern "C" void remove_temporary_and_end(int signal_number) {
  if (temporary_exists != 0) DeleteFileA(temporary_path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void handle_ending_signals() {
  for (const int s : {SIGINT, SIGTERM, SIGBREAK, SIGABRT}) signal(s, remove_temporary_and_end);
}

}  // namespace tinctor::windows
