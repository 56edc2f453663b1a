// The start of a run on POSIX systems: the standard descriptors and the write signals.
#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "store/platform_contract.hpp"
#include "store/posix/signal_cleanup.hpp"
#include "store/store.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

using posix::handle;
using posix::signals_held;

void report_write_signals_as_errors() {
  // Ignoring it keeps a caller's "ignore" as it was.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sys::sigaction(SIGXFSZ, &ignore, nullptr);
  const signals_held held;
  handle(SIGPIPE);
}

void begin_run() {
  for (int standard = 0; standard <= 2; ++standard) {
    if (sys::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // Takes the lowest free number, which is this one: a placeholder that no name opens
    // again, so that /dev/stdout or /proc/self/fd/1 is refused as a plain open refuses it, not
    // written to a null device the run put there. Where there is none, the null device.
    int placeholder = sys::unopenable_placeholder();
    if (placeholder < 0) placeholder = sys::open_at(AT_FDCWD, "/dev/null", O_RDWR | O_NOCTTY);
    if (placeholder >= 0 && placeholder != standard) sys::close(placeholder);
  }
  report_write_signals_as_errors();
}

}  // namespace tinctor
