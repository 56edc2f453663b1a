// What a replacement carries over from the file it replaces: owner, group, access-control list
// and mode, read when the destination is found and given to the temporary before it takes the
// destination's place.
#ifndef TINCTOR_STORE_POSIX_CARRIED_ATTRIBUTES_HPP
#define TINCTOR_STORE_POSIX_CARRIED_ATTRIBUTES_HPP

#include "store/owned_bytes.hpp"
#include "store/platform_contract.hpp"

namespace tinctor::posix {

// The destination's access-control list into `list`, empty where it has none: done, refused
// (a list that may not be read cannot be carried over), failed, no_memory. Linux only.
step_result read_access_list(const destination_place& place, owned_bytes& list);

// Gives `file` what `place` recorded of the old file: done, refused (the system will not give
// it: write in place instead), failed.
step_result give_attributes(int file, const destination_place& place);

}  // namespace tinctor::posix

#endif
