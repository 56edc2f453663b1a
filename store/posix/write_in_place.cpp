// The in-place write: the destination itself opened without truncating, locked, its room
// reserved, written from the pending content, cut to length and closed, each step checked.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/pending_content.hpp"
#include "store/platform_contract.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

using posix::is_bad_name;
using posix::is_not_offered;

step_result write_in_place(destination_place& place, const pending_content& content,
                               unsigned char* buffer, std::size_t buffer_size) {
  int file = static_cast<int>(place.opened);
  place.opened = no_file;
  if (file < 0) {
    const int flags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC |
                      (place.kind == destination_kind::missing ? O_CREAT : 0);
    file = sys::open_at(place.platform.folder, place.name.text(), flags, 0666);
    if (file < 0) return is_bad_name(errno) ? step_result::refused : step_result::failed;
  }
  const std::uint64_t size = content.size();
  struct stat status {};
  bool ok = sys::fstat(file, &status) == 0;
  const bool regular = ok && S_ISREG(status.st_mode);
  if (regular) {
    // Runs racing on one file take turns, so it ends up holding one of them whole.
    ok = sys::flock(file, LOCK_EX) == 0;
    // A file-size limit is room too, and the system's reservation does not heed it.
    if (ok && size > sys::file_size_limit()) {
      errno = EFBIG;
      ok = false;
    }
#if defined(__linux__)
    // A full disk or a quota is found before the old content is touched.
    if (ok && size > 0 && sys::fallocate(file, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        !is_not_offered(errno)) {
      ok = false;
    }
#endif
  }
  if (ok) ok = copy_content(content, file, buffer, buffer_size) == step_result::done;
  // The length is read again here, under the lock: a run that grew the file while this one
  // waited must leave no tail. Only a file now longer is cut: one of exactly the new length, or
  // just created, needs no trim, and some file systems refuse every trim (vfat through FUSE).
  if (ok && regular) {
    struct stat now {};
    ok = sys::fstat(file, &now) == 0;
    if (ok && static_cast<std::uint64_t>(now.st_size) > size) ok = sys::ftruncate(file, static_cast<off_t>(size)) == 0;
  }
  // The reason is the first failing call's, not that of a close after it.
  const int reason = errno;
  const bool closed = sys::close(file) == 0;
  if (!ok) errno = reason;
  return ok && closed ? step_result::done : step_result::failed;
}

}  // namespace tinctor
