// The signal handlers that remove a named temporary (on a system without unnamed files) when a
// signal ends the run, and the record they read it from.
#ifndef TINCTOR_STORE_POSIX_SIGNAL_CLEANUP_HPP
#define TINCTOR_STORE_POSIX_SIGNAL_CLEANUP_HPP

#include <limits.h>
#include <signal.h>

namespace tinctor::posix {

// At most one named temporary per process; a signal handler needs its place without locks.
// Changed only while signals_held.
extern char temporary_path[NAME_MAX + 1];
extern volatile sig_atomic_t temporary_folder;
extern volatile sig_atomic_t temporary_exists;

// Keeps every signal out while a name appears or goes together with what records it.
class signals_held {
 public:
  signals_held();
  ~signals_held();
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t saved_;
  bool held_ = false;
};

// Installs the handler for one signal, unless the caller set it to be ignored (as nohup does
// for HUP): such a signal stays ignored.
void handle(int signal_number);

// The handler for every signal that a process can catch and whose default is to end it; once.
void handle_ending_signals();

}  // namespace tinctor::posix

#endif
