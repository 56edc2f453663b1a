// The messages' writes on Windows, through the seam.
#include "store/message_output.hpp"

#include <windows.h>

#include "store/windows/system_calls.hpp"

namespace tinctor {

void message_output::add(const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // Two bytes must be free because a line feed takes two. When the flush fails the rest of the
    // text is dropped, and finish() reports it.
    if (used_ + 2 > sizeof buffer_ && !flush()) return;
    if (text[i] == '\n') buffer_[used_++] = '\r';
    buffer_[used_++] = text[i];
  }
}

bool message_output::finish() { return flush() && !failed_; }

// A failure is lasting: once failed_ is set, later flushes write nothing.
bool message_output::flush() {
  if (failed_) return false;
  // The handle is looked up only when something waits, so an empty flush succeeds even without a
  // standard output.
  const HANDLE out = used_ == 0 ? nullptr : sys::standard_handle(STD_OUTPUT_HANDLE);
  for (std::size_t done = 0; done < used_;) {
    DWORD written = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr ||
        !sys::write_message(out, buffer_ + done, static_cast<DWORD>(used_ - done), &written) ||
        written == 0) {
      failed_ = true;
      return false;
    }
    done += written;
  }
  used_ = 0;
  return true;
}

}  // namespace tinctor
