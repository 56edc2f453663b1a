// The messages' writes on Windows: standard output as the C runtime's text mode gives it (a
// carriage return before each line feed), written through the seam, a write that moves only
// part continued until all is out. A console is given the characters (WriteConsoleW), so that a
// name shows as typed whatever the console's code page; a file or a pipe gets the UTF-8 bytes.
#include <windows.h>

#include <cstdio>

#include "store/store.hpp"
#include "store/windows/system_calls.hpp"
#include "store/windows/wide_path.hpp"

namespace tinctor {

using namespace windows;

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

bool write_whole(HANDLE out, const wchar_t* units, std::size_t count) {
  while (count > 0) {
    DWORD written = 0;
    if (!sys::write_console(out, units, static_cast<DWORD>(count), &written) || written == 0) {
      return false;
    }
    units += written;
    count -= written;
  }
  return true;
}

bool write_to_console(HANDLE out, const unsigned char* text, std::size_t size) {
  // A message fits whole, so that it goes in one write where it can.
  wchar_t translated[2048];
  std::size_t used = 0;
  for (std::size_t i = 0; i < size;) {
    if (used + 3 > sizeof translated / sizeof translated[0]) {
      if (!write_whole(out, translated, used)) return false;
      used = 0;
    }
    std::size_t count = 0;
    std::size_t taken = decode_character(text + i, size - i, translated + used, count);
    // Bytes that are not UTF-8 (a caller's own) show as the replacement character.
    if (taken == 0) {
      translated[used] = L'\xfffd';
      count = 1;
      taken = 1;
    }
    if (translated[used] == L'\n') {
      translated[used++] = L'\r';
      translated[used] = L'\n';
    }
    used += count;
    i += taken;
  }
  return write_whole(out, translated, used);
}

}  // namespace

bool write_standard_error(const void* data, std::size_t size) {
  if (size == 0) return true;
  const HANDLE err = sys::standard_handle(STD_ERROR_HANDLE);
  if (err != INVALID_HANDLE_VALUE && err != nullptr && sys::is_console(err)) {
    return write_to_console(err, static_cast<const unsigned char*>(data), size);
  }
  return std::fwrite(data, 1, size, stderr) == size && std::fflush(stderr) == 0;
}

bool write_standard_output(const void* data, std::size_t size) {
  if (size == 0) return true;
  const HANDLE out = sys::standard_handle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || out == nullptr) return false;
  const auto* text = static_cast<const char*>(data);
  if (sys::is_console(out)) {
    return write_to_console(out, reinterpret_cast<const unsigned char*>(text), size);
  }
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
