#ifndef TINCTOR_STORE_STORE_DESTINATION_HPP
#define TINCTOR_STORE_STORE_DESTINATION_HPP

#include <cstddef>

#include "store/file_system.hpp"

namespace tinctor {

enum class store_result {
  done,
  cannot_open,   // the destination may not be created or written
  write_failed,  // writing, flushing, closing or the final rename failed
};

// The new content of one destination, taken in any number of pieces and then either stored
// whole or abandoned, leaving the old destination exactly as it was.
class destination_store {
 public:
  // Finds the destination and makes ready to take its content; nothing an observer can see
  // happens to an existing destination.
  store_result open(const char* path);
  bool write(const unsigned char* data, std::size_t size);
  // Makes the content written so far the destination's.
  store_result commit();
  // Gives up: the old destination stays as it was and no temporary is left.
  void abandon() { pending_.discard(); }

 private:
  destination_place place_;  // outlives pending_, which works relative to its folder
  pending_file pending_;
  bool beside_ = false;  // pending_ is a temporary beside the destination
};

}  // namespace tinctor

#endif
