// What a replacement carries over from the file it replaces: owner, group, access-control
// list, user.* extended attributes and mode, read when the destination is found and given to
// the temporary before it takes the destination's place.
#ifndef TINCTOR_STORE_POSIX_CARRIED_ATTRIBUTES_HPP
#define TINCTOR_STORE_POSIX_CARRIED_ATTRIBUTES_HPP

#include <sys/types.h>

#include "store/platform_contract.hpp"

namespace tinctor::posix {

// The destination's access-control list and user.* attributes into `place`: done, refused (what
// may not be read cannot be carried over), failed, no_memory. `gone`: the destination vanished
// since its status was asked, so there is nothing to carry.
step_result read_carried_attributes(destination_place& place, bool& gone);

// Gives `file` what `place` recorded of the old file: done, refused (the system will not give
// it: write in place instead), failed.
step_result give_attributes(int file, const destination_place& place);

// The mode alone: done also where the system refuses a change that the file does not need.
step_result give_mode(int file, mode_t mode);

}  // namespace tinctor::posix

#endif
