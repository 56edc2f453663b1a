/*
 * Takes bytes into a row of parts laid end to end and gives ranges of them back by offset. One of
 * the two begin methods must come first, as they empty the object and set up the first part. After
 * that write appends to the newest part and, when that one is full, asks next_part for another.
 * Each part records where it starts in the whole, which read_back uses to find its bytes, and
 * copy_content drains everything through read_back without changing the object.
 */
#include "store/pending_content.hpp"

#include <cstdint>
#include <cstring>

namespace tinctor {

void pending_content::begin(native_file file) {
  clear();
  parts_[0] = part{file, true, 0, 0};
  count_ = 1;
  continues_ = false;
}

void pending_content::begin_scratch(const destination_place* place) {
  clear();
  place_ = place;
  continues_ = true;
  next_scratch_ = scratch_place::destination_folder;
  next_part();
}

bool pending_content::next_part() {
  if (!continues_ || count_ >= most_parts) return false;
  if (place_ != nullptr) {
    while (next_scratch_ == scratch_place::destination_folder ||
           next_scratch_ == scratch_place::temporary_folder) {
      const scratch_place where = next_scratch_;
      // Moved on before the open, so a place that fails or later fills up is not tried again.
      next_scratch_ = where == scratch_place::destination_folder ? scratch_place::temporary_folder
                                                                 : scratch_place::none;
      const native_file file = open_scratch(*place_, where);
      if (file != no_file) {
        parts_[count_++] = part{file, false, size_, 0};
        return true;
      }
    }
  }
  if (memory_used_) return false;
  memory_used_ = true;
  parts_[count_++] = part{no_file, false, size_, 0};
  return true;
}

bool pending_content::grow_memory(std::uint64_t needed) {
  // This limit keeps the doubling below from wrapping. With nothing held yet, a need of 100000
  // bytes takes room from 65536 to 131072.
  if (needed > SIZE_MAX / 2) return false;
  std::size_t room = memory_.size() < (std::size_t{1} << 16) ? std::size_t{1} << 16 : memory_.size();
  while (room < needed) room *= 2;
  return memory_.reserve(room);
}

step_result pending_content::write(const unsigned char* data, std::size_t size) {
  if (count_ == 0) return step_result::failed;
  while (size > 0) {
    part& last = parts_[count_ - 1];
    if (last.file == no_file) {
      if (!grow_memory(last.length + size)) return step_result::no_memory;
      std::memcpy(memory_.data() + last.length, data, size);
      memory_.set_size(static_cast<std::size_t>(last.length + size));
      last.length += size;
      size_ += size;
      return step_result::done;
    }
    std::size_t done = 0;
    const step_result written = write_file(last.file, data, size, done);
    // What did fit stays counted even when the write fell short: if 60 of a first 100 bytes fit,
    // the next part starts at 60 and takes the other 40.
    last.length += done;
    size_ += done;
    data += done;
    size -= done;
    if (written == step_result::done) return step_result::done;
    if (written != step_result::no_room) return step_result::failed;
    // Out of room there: the rest goes on elsewhere, where the run may go on.
    if (!next_part()) return step_result::no_room;
  }
  return step_result::done;
}

bool pending_content::read_back(std::uint64_t offset, unsigned char* data, std::size_t size) const {
  for (int i = 0; i < count_ && size > 0; ++i) {
    const part& p = parts_[i];
    // Parts are in order, so one pass is enough: with parts of 60 and 40 bytes, 20 bytes from
    // offset 50 come as 10 from each. A range past the end gives false.
    if (offset < p.start || offset >= p.start + p.length) continue;
    const std::uint64_t within = offset - p.start;
    const std::size_t here =
        static_cast<std::size_t>(p.length - within < size ? p.length - within : size);
    if (p.file == no_file) {
      std::memcpy(data, memory_.data() + within, here);
    } else if (!read_file_at(p.file, within, data, here)) {
      return false;
    }
    data += here;
    size -= here;
    offset += here;
  }
  return size == 0;
}

void pending_content::clear() {
  for (int i = 0; i < count_; ++i) {
    // A borrowed file stays open, since its owner closes it.
    if (parts_[i].file != no_file && !parts_[i].borrowed) close_file(parts_[i].file);
    parts_[i] = part{};
  }
  count_ = 0;
  memory_.clear();
  memory_used_ = false;
  size_ = 0;
  place_ = nullptr;
}

step_result copy_content(const pending_content& content, native_file file, unsigned char* buffer,
                          std::size_t buffer_size) {
  const std::uint64_t size = content.size();
  for (std::uint64_t done = 0; done < size;) {
    // With a buffer of 40, 100 bytes go as 40, 40 and 20. The buffer size must be above zero, or
    // done would never advance.
    const std::size_t part =
        static_cast<std::size_t>(size - done < buffer_size ? size - done : buffer_size);
    if (!content.read_back(done, buffer, part)) return step_result::failed;
    std::size_t written = 0;
    const step_result answer = write_file(file, buffer, part, written);
    if (answer != step_result::done) return answer;
    done += part;
  }
  return step_result::done;
}

}  // namespace tinctor
