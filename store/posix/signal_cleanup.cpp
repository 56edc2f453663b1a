// The handlers that take a named temporary along when a signal ends the run.
#include "store/posix/signal_cleanup.hpp"

#include "store/posix/system_calls.hpp"

namespace tinctor::posix {

char temporary_path[NAME_MAX + 1];
volatile sig_atomic_t temporary_folder = -1;
volatile sig_atomic_t temporary_exists = 0;

namespace {

// Every signal that a process can catch and whose default is to end it.
const int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

extern "C" void remove_temporary_and_end(int signal_number, siginfo_t* info, void*) {
  // A write to a pipe whose reader has gone: that write fails with EPIPE and is reported.
  if (signal_number == SIGPIPE && info != nullptr && info->si_code == SI_USER &&
      info->si_pid == sys::process_id()) {
    return;
  }
  if (temporary_exists != 0) sys::unlink_at_from_handler(temporary_folder, temporary_path);
  sys::end_by_signal_from_handler(signal_number);
}

}  // namespace

signals_held::signals_held() {
  sigset_t all;
  sigfillset(&all);
  held_ = sys::sigprocmask(SIG_BLOCK, &all, &saved_) == 0;
}

signals_held::~signals_held() {
  if (held_) sys::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void handle(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = remove_temporary_and_end;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One call for most signals: the previous action is put back only where it was "ignore".
  struct sigaction previous {};
  if (sys::sigaction(signal_number, &action, &previous) == 0 && previous.sa_handler == SIG_IGN) {
    sys::sigaction(signal_number, &previous, nullptr);
  }
}

void handle_ending_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Held meanwhile, so that an ignored signal arriving between the two calls of handle() is
  // dropped as ignored.
  const signals_held held;
  for (const int s : ending_signals) handle(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) handle(s);
#endif
}

}  // namespace tinctor::posix
