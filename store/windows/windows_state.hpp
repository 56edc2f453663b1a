// What the Windows side keeps of a destination and of its temporary.
#ifndef TINCTOR_STORE_WINDOWS_WINDOWS_STATE_HPP
#define TINCTOR_STORE_WINDOWS_WINDOWS_STATE_HPP

#include <cstdint>

#include "store/owned_bytes.hpp"

namespace tinctor {

struct platform_place {
  owned_bytes folder_path;       // the folder as a path, with its separator
  std::uint32_t attributes = 0;  // the existing file's attributes
};

struct platform_temporary {
  bool named = false;   // it has a name beside the destination, not yet renamed or removed
  bool marked = false;  // goes with its last handle
  // Its own path, so that several destinations may each have a temporary at once.
  wchar_t path[260 * 4] = {};  // MAX_PATH * 4, as the handlers' own
};

}  // namespace tinctor

#endif
