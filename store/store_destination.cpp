// How the destination is replaced. The rules, in order:
//
// - The destination's folder is opened once and every later step works relative to it. A
//   symbolic link is followed to its final target, which is then treated as the destination
//   (the link stays); a dangling link's target is created.
// - A destination that may not be written, a folder, or one whose folder cannot be reached is
//   refused before anything happens to it.
// - A plain file with a single name, or a missing one, is replaced: the texels go to a new
//   temporary beside it, readable by its owner alone. Once every byte is written it gets the
//   old file's owner, group, permissions and access-control list (a new file: those of a plain
//   create), is closed without error and is renamed over the destination. Any failure on the
//   way removes it and leaves the old destination exactly as it was; so does any signal that
//   ends the process. Racing runs each rename a whole file of their own.
// - Everything else is written in place, after the whole source has been read, from a scratch
//   file: a device, a pipe, a file with several hard links; a destination whose folder takes
//   no temporary (no right to write there, or append-only); one whose owner, group or
//   access-control list the replacement could not keep; one the system will not rename over
//   (another user's file in a sticky folder, a mount point). The in-place write is locked
//   against other runs and reserves its room first where the system can.
// - A full disk, no free inode for the temporary, or any other failure of the system is a
//   write error, never a reason to write in place.
#include "store/store_destination.hpp"

namespace tinctor {

store_result destination_store::open(const char* path) {
  find_destination(path, place_);
  switch (place_.kind) {
    case destination_kind::refused:
      return store_result::cannot_open;
    case destination_kind::in_place:
      break;
    case destination_kind::missing:
    case destination_kind::replaceable:
      if (!place_.folder_keeps_names) break;
      switch (pending_.create_beside(place_)) {
        case create_result::created:
          beside_ = true;
          return store_result::done;
        case create_result::refused:
          break;
        case create_result::failed:
          return store_result::write_failed;
      }
      break;
  }
  return pending_.create_scratch() ? store_result::done : store_result::write_failed;
}

bool destination_store::write(const unsigned char* data, std::size_t size) {
  return pending_.write(data, size);
}

store_result destination_store::commit() {
  if (beside_) {
    switch (pending_.replace(place_)) {
      case replace_result::replaced:
        return store_result::done;
      case replace_result::failed:
        pending_.discard();
        return store_result::write_failed;
      case replace_result::refused:
        break;  // the temporary's content goes in place instead
    }
  }
  const in_place_result written = write_in_place(place_, pending_);
  pending_.discard();
  switch (written) {
    case in_place_result::written:
      return store_result::done;
    case in_place_result::cannot_open:
      return store_result::cannot_open;
    case in_place_result::write_failed:
      break;
  }
  return store_result::write_failed;
}

}  // namespace tinctor
