// Scratch files: unnamed files that hold in-place content until the whole source is read, on
// the destination's file system or in TMPDIR.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "store/platform_contract.hpp"
#include "store/posix/error_meaning.hpp"
#include "store/posix/system_calls.hpp"

namespace tinctor {

using posix::is_not_offered;

namespace {

// A file there that nobody can open by name: unnamed where the system offers that, otherwise
// made under a fresh name and unlinked at once.
int unnamed_file_in(int folder, const char* folder_path) {
#if defined(O_TMPFILE)
  const int unnamed = sys::open_at(folder, folder_path, O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  // ENOENT as EISDIR: a kernel without unnamed files, as the temporary takes it.
  if (unnamed >= 0 || (!is_not_offered(errno) && errno != EISDIR && errno != ENOENT)) return unnamed;
#endif
  int at = folder;
  if (folder_path[0] != '.' || folder_path[1] != '\0') {
    at = sys::open_at(folder, folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return -1;
  }
  int file = -1;
  for (unsigned attempt = 0; attempt < 64 && file < 0; ++attempt) {
    char name[] = ".tinctor-scratch-............";
    if (!random_tag(name + sizeof name - 1 - tag_characters, tag_characters)) break;
    file = sys::open_at(at, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (file >= 0 && sys::unlink_at(at, name, 0) != 0) {
      // A scratch that cannot lose its name is not used.
      sys::close(file);
      file = -1;
      break;
    }
    if (file < 0 && errno != EEXIST) break;
  }
  if (at != folder) sys::close(at);
  return file;
}

}  // namespace

native_file open_scratch(const destination_place& place, scratch_place where) {
  if (where == scratch_place::destination_folder) {
    // A destination the system resolved itself has no folder of its own to hold a file.
    if (place.platform.folder < 0 || place.opened != no_file) return no_file;
#if defined(O_TMPFILE)
    // Unnamed only: a name made here for a moment stays in the user's folder when it cannot
    // be removed, or when the run is ended before it is.
    const int file = sys::open_at(place.platform.folder, ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    return file < 0 ? no_file : file;
#else
    return no_file;
#endif
  }
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  const int file = unnamed_file_in(AT_FDCWD, folder);
  return file < 0 ? no_file : file;
}

}  // namespace tinctor
