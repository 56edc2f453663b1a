// The errors each call of the seam can give on POSIX systems, and the one answer each must get.
#include <cerrno>

#include "fault_sweep/sweep.hpp"

namespace sweep {

namespace {

const std::vector<call_errors> table = {
    // EOPNOTSUPP, EISDIR, ENOENT and EINVAL are how a system without unnamed files refuses one
    // (a named temporary is made instead); a name that cannot be opened (ENOENT, EISDIR) is
    // refused as a plain open refuses it.
    {call::open,
     {{EACCES, not_found, refused}, {EPERM, not_found, refused}, {EROFS, not_found, refused},
      {ENOSPC, not_found, write_error}, {EDQUOT, not_found, write_error},
      {EMFILE, not_found, write_error}, {ENFILE, not_found, write_error},
      {ENOMEM, not_found, write_error}, {EIO, not_found, write_error},
      {ENOENT, not_found, refused}, {EOPNOTSUPP, not_found, write_error},
      {EISDIR, not_found, refused}, {EINVAL, not_found, write_error}}},
    // The source's close is of no consequence; the store's tell delayed write errors.
    {call::close, {{EIO, converts, write_error}, {ENOSPC, converts, write_error}, {EDQUOT, converts, write_error}}},
    {call::read, {{EIO, read_error, read_error}, {EISDIR, read_error, read_error}, {ENOMEM, read_error, read_error}}},
    {call::pread, {{EIO, write_error, write_error}, {EINVAL, write_error, write_error}, {ENOMEM, write_error, write_error}}},
    // A scratch file out of room is continued elsewhere; the temporary out of room is the end.
    {call::write, {{EIO, write_error, write_error}, {ENOSPC, write_error, write_error},
                   {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}}},
    {call::pwrite, {{EIO, write_error, write_error}, {ENOSPC, write_error, write_error},
                    {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}}},
    {call::lseek, {{ESPIPE, answer::not_positioned, answer::not_positioned},
                   {EOVERFLOW, answer::not_positioned, answer::not_positioned},
                   {EINVAL, answer::not_positioned, answer::not_positioned}}},
    // The opened source's status: a read error, not a missing file.
    {call::fstat, {{EIO, read_error, write_error}, {ENOMEM, read_error, write_error}, {EOVERFLOW, read_error, write_error}}},
    // Not ENOENT: for a status query that is the answer "nothing there", which a file that is
    // there cannot be made to give; a run that takes such a file for a new one replaces it, as
    // it replaces a file that a racing run made first.
    {call::fstatat, {{EACCES, refused, refused}, {EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                     {EOVERFLOW, write_error, write_error}, {ELOOP, refused, refused}}},
    // ENOSYS: a system without the flags, which then has none.
    {call::statx, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                   {ENOSYS, converts, converts}, {EINVAL, write_error, write_error}}},
    // ETXTBSY: a running program, which a plain open refuses.
    {call::faccessat, {{EACCES, refused, refused}, {EROFS, refused, refused}, {EIO, write_error, write_error},
                       {ENOMEM, write_error, write_error}, {ETXTBSY, refused, refused}}},
    {call::readlinkat, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                        {EACCES, refused, refused}, {ELOOP, refused, refused}}},
    // EPERM, EBUSY, EACCES: a mount point, a sticky folder: written in place.
    {call::renameat, {{EPERM, converts, converts}, {EBUSY, converts, converts}, {EIO, write_error, write_error},
                      {EXDEV, write_error, write_error}, {ENOSPC, write_error, write_error},
                      {EACCES, converts, converts}, {EROFS, write_error, write_error}}},
    // ENOENT: no /proc (then the direct form), or no link form at all (then a named temporary,
    // or a new destination created by name).
    {call::linkat, {{EEXIST, write_error, write_error}, {ENOSPC, write_error, write_error},
                    {EPERM, converts, converts}, {EIO, write_error, write_error},
                    {EDQUOT, write_error, write_error}, {EMLINK, write_error, write_error},
                    {ENOENT, converts, converts}}},
    {call::unlinkat, {{EIO, write_error, write_error}, {EBUSY, write_error, write_error}, {EPERM, write_error, write_error},
                      {EACCES, write_error, write_error}, {EROFS, write_error, write_error}}},
    // A refused mode is kept where it is already right, else written in place; ENOSYS is a file
    // system without chmod, EINVAL an owner or group a user namespace does not map.
    {call::fchmod, {{EPERM, converts, converts}, {EROFS, converts, converts}, {EIO, write_error, write_error},
                    {ENOSYS, converts, converts}}},
    {call::fchown, {{EPERM, converts, converts}, {EROFS, converts, converts}, {EIO, write_error, write_error},
                    {EINVAL, converts, converts}}},
    // Reading or removing a list, ENODATA and ENOTSUP are the answer "no list here", as ENOENT
    // is above: taken at its word, a list the file has is not carried over.
    {call::fgetxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error}}},
    {call::fsetxattr, {{EIO, write_error, write_error}, {ENOTSUP, converts, converts}, {ENOMEM, write_error, write_error},
                       {ENOSPC, write_error, write_error}, {EDQUOT, write_error, write_error}, {EINVAL, converts, converts}}},
    {call::fremovexattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {EPERM, converts, converts}}},
    {call::flock, {{ENOLCK, write_error, write_error}, {EIO, write_error, write_error}}},
    // No reservation offered: the write goes on without one.
    {call::fallocate, {{ENOSPC, write_error, write_error}, {EOPNOTSUPP, converts, converts}, {EIO, write_error, write_error},
                       {EDQUOT, write_error, write_error}, {EFBIG, write_error, write_error}, {EINVAL, converts, converts}}},
    {call::ftruncate, {{EIO, write_error, write_error}, {EFBIG, write_error, write_error},
                       {EPERM, write_error, write_error}, {EINVAL, write_error, write_error}}},
    // The run's start asks for descriptors 0 to 2 and goes on whatever it hears; the opened
    // source's flags are a read error.
    {call::fcntl, {{EINVAL, read_error, write_error}, {EIO, read_error, write_error}, {EPERM, read_error, write_error}}},
    // No answer: the longest name is NAME_MAX.
    {call::fpathconf, {{EINVAL, converts, converts}, {EIO, converts, converts}}},
    {call::allocate, {{ENOMEM, answer::out_of_memory, answer::out_of_memory}}},
    {call::fstatfs, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error},
                     {ENOSYS, write_error, write_error}, {EOVERFLOW, write_error, write_error}}},
    // ENOENT: no /proc, so the file itself is asked; EACCES: a list that may not be read is not
    // carried over, so the content goes in place.
    {call::lgetxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error},
                       {ENOENT, converts, converts}, {EACCES, converts, converts}}},
    // Not ENOTSUP, the answer "no attributes here", taken at its word as ENODATA is above.
    {call::llistxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}, {ERANGE, write_error, write_error},
                        {ENOENT, converts, converts}, {EACCES, converts, converts}}},
    {call::flistxattr, {{EIO, write_error, write_error}, {ENOMEM, write_error, write_error}}},
    // ENOSYS: a kernel without the call, which then reads its device.
    {call::getrandom, {{ENOSYS, converts, converts}, {EIO, write_error, write_error}}},
    {call::sigaction, {{EINVAL, converts, converts}}},
    {call::sigprocmask, {{EINVAL, converts, converts}}},
    // A message that cannot be written is lost; nothing else changes.
    {call::output, {{EIO, converts, converts}, {ENOSPC, converts, converts}, {EPIPE, converts, converts}}},
};

}  // namespace

const std::vector<call_errors>& error_table() { return table; }

std::vector<int> interruptions_of(call which) {
  if (which == call::allocate) return {};
  return {EINTR};
}
extern const int interruption_error = EINTR;
extern const call close_call = call::close;
bool message_call(call which) { return which == call::output; }

const char* error_name(int error) {
  switch (error) {
    case EINTR: return "EINTR";
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case EROFS: return "EROFS";
    case ENOSPC: return "ENOSPC";
    case EDQUOT: return "EDQUOT";
    case EMFILE: return "EMFILE";
    case ENFILE: return "ENFILE";
    case ENOMEM: return "ENOMEM";
    case EIO: return "EIO";
    case ENOENT: return "ENOENT";
    case EISDIR: return "EISDIR";
    case EINVAL: return "EINVAL";
    case EFBIG: return "EFBIG";
    case ESPIPE: return "ESPIPE";
    case EOVERFLOW: return "EOVERFLOW";
    case ELOOP: return "ELOOP";
    case ENOSYS: return "ENOSYS";
    case ETXTBSY: return "ETXTBSY";
    case EBUSY: return "EBUSY";
    case EXDEV: return "EXDEV";
    case EEXIST: return "EEXIST";
    case EMLINK: return "EMLINK";
    case ENOTSUP: return "ENOTSUP";
    case ENODATA: return "ENODATA";
    case ERANGE: return "ERANGE";
    case ENOLCK: return "ENOLCK";
    case EAGAIN: return "EAGAIN";
    case EPIPE: return "EPIPE";
    default: return "another error";
  }
}

}  // namespace sweep
