// What the POSIX side keeps of a destination and of its temporary.
#ifndef TINCTOR_STORE_POSIX_POSIX_STATE_HPP
#define TINCTOR_STORE_POSIX_POSIX_STATE_HPP

#include "store/owned_bytes.hpp"

namespace tinctor {

struct platform_place {
  int folder = -1;  // the destination's folder, opened once; every later step is relative to it
  // What a replacement must carry over, read from the existing file.
  long long owner = -1;
  long long group = -1;
  unsigned mode = 0;
  owned_bytes access_list;  // the access-control list, as the system stores it; empty: none
  owned_bytes user_attributes;  // its user.* extended attributes (carried_attributes.cpp)
};

struct platform_temporary {
  bool named = false;  // it has a name beside the destination, not yet renamed or removed
};

}  // namespace tinctor

#endif
