// The kernel's protection against links planted in sticky world-writable folders
// (fs.protected_symlinks), which the store, following links itself, must apply as the kernel does.
#ifndef TINCTOR_STORE_POSIX_PROTECTED_LINKS_HPP
#define TINCTOR_STORE_POSIX_PROTECTED_LINKS_HPP

#include <sys/stat.h>

#include "store/platform_contract.hpp"

namespace tinctor::posix {

// Whether the link `link`, found in `folder`, may be followed: done, refused, or failed where
// the folder's status cannot be had.
step_result check_link_owner(int folder, const struct stat& link);

}  // namespace tinctor::posix

#endif
