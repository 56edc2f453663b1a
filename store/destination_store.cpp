// How the destination is replaced. The rules, in order:
//
// - The destination's folder is opened once and every later step works relative to it. A
//   symbolic link is followed to its final target, which is then treated as the destination
//   (the link stays); a dangling link's target is created. A name the system resolves itself
//   (/proc/self/fd/N, /dev/stdout) is opened as it resolves it and written in place.
// - A destination that may not be written, a folder, one whose folder cannot be reached, and
//   the very file standard output writes to are refused before anything happens to them.
// - A plain file with a single name, or a missing one, is replaced: the texels go to a
//   temporary nobody else can open (unnamed where the system offers that). Once every byte is
//   written it gets the old file's owner, group, access-control list and mode and takes the
//   destination's place in one rename. Any failure on the way leaves the old destination
//   exactly as it was. Racing runs each put a whole file of their own in place.
// - Everything else is written in place, after the whole source has been read, from a scratch
//   file: a device, a pipe, a file with several hard links; and, on a genuine refusal only, a
//   destination whose folder takes no temporary, whose owner, group or access-control list the
//   replacement could not keep, or that the system will not rename over.
// - Any other failure of the system is a write error, never a reason to write in place.
#include "store/destination_store.hpp"

namespace tinctor {

namespace {

// For copying into an in-place destination where no buffer was lent.
constexpr std::size_t copy_buffer_size = std::size_t{128} << 10;

store_result result_of(step_result r) {
  switch (r) {
    case step_result::done:
      return store_result::done;
    case step_result::refused:
      return store_result::cannot_open;
    case step_result::no_memory:
      return store_result::out_of_memory;
    case step_result::no_room:
    case step_result::failed:
      break;
  }
  return store_result::write_failed;
}

}  // namespace

store_result destination_store::failed(store_result result) {
  error_ = last_system_error();
  failure_ = result;
  return result;
}

store_result destination_store::open(const char* path) {
  abandon();
  failure_ = store_result::done;
  error_ = system_error{};
  forget_system_error();
  const step_result found = find_destination(path, place_);
  if (found != step_result::done) return failed(result_of(found));
  if (place_.kind != destination_kind::in_place) {
    switch (temporary_.create(place_)) {
      case step_result::done:
        beside_ = true;
        pending_.begin(temporary_.file());
        return store_result::done;
      case step_result::refused:
        // A folder that takes no new file from this user takes no new destination either:
        // refused now, before the whole source is converted for nothing.
        if (place_.kind == destination_kind::missing && place_.folder_keeps_names) {
          return failed(store_result::cannot_open);
        }
        break;
      case step_result::no_room:
      case step_result::failed:
        return failed(store_result::write_failed);
      case step_result::no_memory:
        return failed(store_result::out_of_memory);
    }
  }
  pending_.begin_scratch(&place_);
  return store_result::done;
}

bool destination_store::write(const unsigned char* data, std::size_t size) {
  if (failure_ != store_result::done) return false;
  forget_system_error();
  const store_result written = result_of(pending_.write(data, size));
  if (written != store_result::done) failed(written);
  return written == store_result::done;
}

store_result destination_store::commit() {
  if (failure_ != store_result::done) {
    abandon();
    return failure_;
  }
  forget_system_error();
  if (beside_) {
    const step_result replaced = temporary_.replace(place_);
    if (replaced != step_result::refused) {
      if (replaced != step_result::done) failed(result_of(replaced));
      abandon();
      return result_of(replaced);
    }
    // The temporary's content goes in place instead.
    pending_.reattach(temporary_.file());
  }
  owned_bytes own;
  unsigned char* buffer = lent_;
  std::size_t buffer_size = lent_size_;
  if (buffer == nullptr || buffer_size == 0) {
    if (!own.reserve(copy_buffer_size)) {
      failed(store_result::out_of_memory);
      abandon();
      return store_result::out_of_memory;
    }
    buffer = own.data();
    buffer_size = copy_buffer_size;
  }
  const step_result written = write_in_place(place_, pending_, buffer, buffer_size);
  if (written != step_result::done) failed(result_of(written));
  pending_.clear();
  // A fresh name the system would not rename may not be removable either (an append-only
  // folder whose flag the file system hides): a leftover is a failure, never silent.
  const bool removed = temporary_.discard();
  if (written == step_result::done && !removed) failed(store_result::write_failed);
  abandon();
  return written == step_result::done && !removed ? store_result::write_failed : result_of(written);
}

void destination_store::abandon() {
  pending_.clear();
  temporary_.discard();
  beside_ = false;
}

}  // namespace tinctor
