// The one door through which the file layer reaches the system. Every call of the store and
// file layer goes through a wrapper, and each wrapper first asks the fault plan whether this
// use of the call is to fail: tests make the n-th use of any call fail with a chosen error, as
// SQLite's I/O-error loops do, and count how often a run uses each call. The wrappers of each
// system are declared in its own header (store/posix/system_calls.hpp,
// store/windows/system_calls.hpp), which the store's files of that system include; the
// programs see none of them (store/store.hpp).
//
// Interrupted calls (EINTR, which some file systems return for any call) are retried in the
// wrappers, for every call but close: Linux has released the descriptor when close reports
// EINTR, so a retry could close a descriptor that another open has since been given.
#ifndef TINCTOR_STORE_SYSTEM_CALLS_HPP
#define TINCTOR_STORE_SYSTEM_CALLS_HPP

#include <cstddef>
#include <cstdint>

#include "store/memory.hpp"

namespace tinctor::sys {

// Every call a test can make fail, from system_calls.def.
enum class call : unsigned char {
#define SYSTEM_CALL(name) name,
#include "store/system_calls.def"
#undef SYSTEM_CALL
  count
};

// A short name for messages and test names ("open", "allocate").
const char* call_name(call which);

// The n-th use (counting from 1) of `which`, counted from the last reset, fails with `error`.
// Zero for `nth` means no fault. `times` consecutive uses fail from there (EINTR tests use 1,
// to show a single interruption is survived; a lasting fault uses a large number). With
// `error` 0 the use does not fail but answers `value` without asking the system, for a call
// whose answer is its return value alone (fpathconf: a folder of short names).
struct fault {
  call which = call::count;
  std::uint32_t nth = 0;
  int error = 0;
  std::uint32_t times = 1;
  long value = 0;
};

// Sets the plan and clears every count. Not for use while a signal handler may run.
void plan_fault(const fault& f);
// Up to `most_faults` faults at once, each counted on its own call's uses.
constexpr std::size_t most_faults = 4;
void plan_faults(const fault* faults, std::size_t count);
// No fault, every count cleared.
void clear_fault();
// How often `which` was asked for since the plan was last set or cleared.
std::uint32_t uses(call which);
// Whether a planned fault was met (a sweep that never reaches the call proves nothing).
bool fault_met();

// True where this use of `which` is to fail: errno then holds the planned error. Every wrapper
// calls it first; a wrapper written elsewhere must do the same.
bool injected(call which);
// The value the use that injected() just answered true for is to give, where its error is 0.
long injected_value();

}  // namespace tinctor::sys

#endif
