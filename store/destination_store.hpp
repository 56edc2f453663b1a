// Storing one destination whole or not at all; included by the programs through store/store.hpp.
#ifndef TINCTOR_STORE_DESTINATION_STORE_HPP
#define TINCTOR_STORE_DESTINATION_STORE_HPP

#include <cstddef>

#include "store/pending_content.hpp"
#include "store/platform_contract.hpp"
#include "store/system_error.hpp"

namespace tinctor {

enum class store_result {
  done,
  cannot_open,    // the destination may not be created or written
  write_failed,   // writing, flushing, closing or the final rename failed
  out_of_memory,  // memory the store needed could not be had; the destination is as it was
};

// The new content of one destination, taken in any number of pieces and then either stored
// whole or abandoned, leaving the old destination exactly as it was.
class destination_store {
 public:
  // Finds the destination and makes ready to take its content; nothing an observer can see
  // happens to an existing destination.
  store_result open(const char* path);
  // False when the piece could not be kept; failure() then tells why.
  bool write(const unsigned char* data, std::size_t size);
  store_result failure() const { return failure_; }
  // Why the system failed the step that failed (open, write or commit), as its failing call
  // left it; no code where no call failed (a folder is EISDIR).
  system_error error() const { return error_; }
  // A buffer the store may use for copying at commit (the caller's, free by then), so that
  // committing needs no memory of its own.
  void lend(unsigned char* buffer, std::size_t size) {
    lent_ = buffer;
    lent_size_ = size;
  }
  // Makes the content written so far the destination's.
  store_result commit();
  // Gives up: the old destination stays as it was and no temporary is left.
  void abandon();

 private:
  // `result`, with the reason the system gave for it.
  store_result failed(store_result result);

  destination_place place_;  // outlives temporary_, which works relative to its folder
  temporary_file temporary_;
  pending_content pending_;  // may hold temporary_'s file, and goes first
  bool beside_ = false;      // pending_ is in temporary_, which is to replace the destination
  store_result failure_ = store_result::done;
  system_error error_{};
  unsigned char* lent_ = nullptr;
  std::size_t lent_size_ = 0;
};

}  // namespace tinctor

#endif
