// What the system's answers mean to the store, for every POSIX file of it.
#ifndef TINCTOR_STORE_POSIX_ERROR_MEANING_HPP
#define TINCTOR_STORE_POSIX_ERROR_MEANING_HPP

#include <cerrno>

#include "store/platform_contract.hpp"

namespace tinctor::posix {

// The system will not let this user do it here, or the file system does not take it.
inline bool is_refusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The name cannot be a file to write: missing on the way, not a folder, a loop, too long.
inline bool is_bad_name(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ||
         error == EISDIR || error == ENXIO || is_refusal(error);
}

// The system or file system does not offer what was asked (an unnamed file, a reservation).
inline bool is_not_offered(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EINVAL;
}

inline step_result failure_of_name(int error) {
  return is_bad_name(error) ? step_result::refused : step_result::failed;
}

// A change of the temporary's owner, group, access list, attributes or mode that the system
// refuses: the replacement would not be what the old file was, so the content goes in place.
// EINVAL is an owner, group or list entry that a user namespace does not map; ENOSYS a file
// system without the change (a FUSE daemon without chmod).
inline step_result failure_of_attribute(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
                 error == EROFS || error == EINVAL || error == ENOSYS
             ? step_result::refused
             : step_result::failed;
}

// A link of the complete temporary that the system refuses: written in place instead.
inline step_result failure_of_link(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS
             ? step_result::refused
             : step_result::failed;
}

// A rename over the destination that the system will not make (a mount point, a sticky folder):
// the destination may still be written in place.
inline step_result failure_of_rename(int error) {
  return error == EPERM || error == EBUSY || error == EACCES ? step_result::refused
                                                              : step_result::failed;
}

inline step_result failure_of_write(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? step_result::no_room
                                                              : step_result::failed;
}

}  // namespace tinctor::posix

#endif
