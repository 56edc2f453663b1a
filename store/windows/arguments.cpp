// The arguments on Windows, read from the wide command line and kept in UTF-8.
#include <windows.h>

#include <cwchar>

#include "store/store.hpp"
#include "store/windows/system_calls.hpp"
#include "store/windows/wide_path.hpp"

namespace tinctor {

using namespace windows;

bool typed_arguments(int& count, char**& values) {
  static char* none[] = {nullptr};
  count = 0;
  values = none;
  int wide_count = 0;
  wchar_t** const wide = sys::command_line_arguments(sys::command_line(), &wide_count);
  if (wide == nullptr) return false;
  std::size_t bytes = 0;
  for (int i = 0; i < wide_count; ++i) bytes += encode_units(wide[i], std::wcslen(wide[i]), nullptr) + 1;
  const std::size_t count_made = static_cast<std::size_t>(wide_count);
  // One block, pointers first, given back only when the process ends: the values are main()'s.
  const std::size_t pointers = (count_made + 1) * sizeof(char*);
  void* const block = sys::allocate(pointers + bytes);
  if (block == nullptr) {
    sys::free_arguments(wide);
    return false;
  }
  char** const made = static_cast<char**>(block);
  char* text = static_cast<char*>(block) + pointers;
  for (std::size_t i = 0; i < count_made; ++i) {
    made[i] = text;
    text += encode_units(wide[i], std::wcslen(wide[i]), text);
    *text++ = '\0';
  }
  made[count_made] = nullptr;
  sys::free_arguments(wide);
  count = wide_count;
  values = made;
  return true;
}

}  // namespace tinctor
