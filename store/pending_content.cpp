// What storing a destination needs that is the same on every system: owned bytes, the content
// waiting in its parts, the copy into a file, and the temporary's name.
#include <cstdio>
#include <cstring>

#include "store/file_system.hpp"
#include "store/system_calls.hpp"

namespace tinctor {

bool owned_bytes::reserve(std::size_t size) {
  if (size < room_) return true;
  if (size == SIZE_MAX) return false;
  auto* grown = static_cast<unsigned char*>(sys::allocate(size + 1));
  if (grown == nullptr) return false;
  if (size_ > 0) std::memcpy(grown, data_, size_);
  grown[size_] = 0;
  sys::release(data_);
  data_ = grown;
  room_ = size + 1;
  return true;
}

bool owned_bytes::assign(const void* data, std::size_t size) {
  size_ = 0;
  if (!reserve(size)) return false;
  if (size > 0) std::memcpy(data_, data, size);
  data_[size] = 0;
  size_ = size;
  return true;
}

void owned_bytes::clear() {
  sys::release(data_);
  data_ = nullptr;
  size_ = 0;
  room_ = 0;
}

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
  if (needed > SIZE_MAX / 2) return false;
  std::size_t room = memory_.size() < (std::size_t{1} << 16) ? std::size_t{1} << 16 : memory_.size();
  while (room < needed) room *= 2;
  return memory_.reserve(room);
}

pending_content::answer pending_content::write(const unsigned char* data, std::size_t size) {
  if (count_ == 0) return answer::failed;
  while (size > 0) {
    part& last = parts_[count_ - 1];
    if (last.file == no_file) {
      if (!grow_memory(last.length + size)) return answer::no_memory;
      std::memcpy(memory_.data() + last.length, data, size);
      memory_.set_size(static_cast<std::size_t>(last.length + size));
      last.length += size;
      size_ += size;
      return answer::written;
    }
    std::size_t done = 0;
    const write_answer written = write_file(last.file, data, size, done);
    last.length += done;
    size_ += done;
    data += done;
    size -= done;
    if (written == write_answer::written) return answer::written;
    if (written == write_answer::failed) return answer::failed;
    // Out of room there: the rest goes on elsewhere, where the run may go on.
    if (!next_part()) return answer::no_room;
  }
  return answer::written;
}

bool pending_content::read_back(std::uint64_t offset, unsigned char* data, std::size_t size) const {
  for (int i = 0; i < count_ && size > 0; ++i) {
    const part& p = parts_[i];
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
    if (parts_[i].file != no_file && !parts_[i].borrowed) close_file(parts_[i].file);
    parts_[i] = part{};
  }
  count_ = 0;
  memory_.clear();
  memory_used_ = false;
  size_ = 0;
  place_ = nullptr;
}

write_answer copy_content(const pending_content& content, native_file file, unsigned char* buffer,
                          std::size_t buffer_size) {
  const std::uint64_t size = content.size();
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t part =
        static_cast<std::size_t>(size - done < buffer_size ? size - done : buffer_size);
    if (!content.read_back(done, buffer, part)) return write_answer::failed;
    std::size_t written = 0;
    const write_answer answer = write_file(file, buffer, part, written);
    if (answer != write_answer::written) return answer;
    done += part;
  }
  return write_answer::written;
}

bool temporary_name(const owned_bytes& name, unsigned long process, unsigned attempt,
                    std::size_t longest, owned_bytes& result) {
  // The process number keeps runs apart; the attempt moves past a name left by a run killed
  // earlier under the same number.
  const unsigned long tag = (static_cast<unsigned long>(attempt) * 2654435761ul) & 0xfffffffful;
  char suffix[64];
  const int suffix_length =
      std::snprintf(suffix, sizeof suffix, ".tinctor-%lu-%lx", process, tag);
  if (suffix_length <= 0 || static_cast<std::size_t>(suffix_length) >= longest) return false;
  std::size_t kept = name.size();
  const std::size_t room = longest - static_cast<std::size_t>(suffix_length);
  if (kept > room) kept = room;
  if (!result.reserve(kept + static_cast<std::size_t>(suffix_length))) return false;
  if (!result.assign(name.data(), kept)) return false;
  std::memcpy(result.data() + kept, suffix, static_cast<std::size_t>(suffix_length) + 1);
  result.set_size(kept + static_cast<std::size_t>(suffix_length));
  return true;
}

}  // namespace tinctor
