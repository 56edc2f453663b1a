// The messages' writes on Windows: standard output as the C runtime's text mode gives it (a
// carriage return before each line feed), written through the seam, a write that moves only
// part continued until all is out.
#include <windows.h>

#include "store/store.hpp"
#include "store/windows/system_calls.hpp"

namespace tinctor {

namespace {

bool write_whole(HANDLE out, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    if (!sys::write_message(out, data, static_cast<DWORD>(size), &written) || written == 0) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool write_standard_output(const void* data, std::size_t size) {
  if (size == 0) return true;
  const HANDLE out = sys::standard_handle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  const auto* text = static_cast<const char*>(data);
  // A message fits whole, so that it goes in one write where it can.
  char translated[2048];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (used + 2 > sizeof translated) {
      if (!write_whole(out, translated, used)) return false;
      used = 0;
    }
    if (text[i] == '\n') translated[used++] = '\r';
    translated[used++] = text[i];
  }
  return write_whole(out, translated, used);
}

}  // namespace tinctor
