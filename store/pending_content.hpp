// Content on its way to the destination, the same on every system.
#ifndef TINCTOR_STORE_PENDING_CONTENT_HPP
#define TINCTOR_STORE_PENDING_CONTENT_HPP

#include <cstddef>
#include <cstdint>

#include "store/owned_bytes.hpp"
#include "store/platform_contract.hpp"

namespace tinctor {

// Content in up to three parts: the temporary beside the destination or an unnamed scratch
// file, then (where one runs out of room) another scratch file, then memory. Written once from
// start to end, read back any number of times.
class pending_content {
 public:
  pending_content() = default;
  pending_content(const pending_content&) = delete;
  pending_content& operator=(const pending_content&) = delete;
  ~pending_content() { clear(); }

  // Starts with `file`, which the caller owns, as the only part: running out of room there is
  // an answer, not a reason to go elsewhere.
  void begin(native_file file);
  // Starts with the first scratch that can be had for `place`, or memory.
  void begin_scratch(const destination_place* place);
  // done, no_room, no_memory or failed. A part that runs out of room is continued in the next
  // place that takes the rest.
  step_result write(const unsigned char* data, std::size_t size);
  bool read_back(std::uint64_t offset, unsigned char* data, std::size_t size) const;
  // The file given to begin(), now open under another handle.
  void reattach(native_file file) {
    if (count_ > 0 && parts_[0].borrowed) parts_[0].file = file;
  }
  std::uint64_t size() const { return size_; }
  void clear();

 private:
  struct part {
    native_file file = no_file;  // no_file: memory
    bool borrowed = false;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
  };
  bool next_part();
  bool grow_memory(std::uint64_t needed);

  static constexpr int most_parts = 3;
  part parts_[most_parts];
  int count_ = 0;
  bool continues_ = false;  // a part out of room is continued elsewhere
  bool memory_used_ = false;
  scratch_place next_scratch_ = scratch_place::destination_folder;
  const destination_place* place_ = nullptr;
  owned_bytes memory_;
  std::uint64_t size_ = 0;
};

// Copies all of `content` to `file` from its position, through `buffer`: done, no_room or
// failed.
step_result copy_content(const pending_content& content, native_file file, unsigned char* buffer,
                         std::size_t buffer_size);

}  // namespace tinctor

#endif
