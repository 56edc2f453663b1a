/*
 * Keeps a growable block of bytes: growing copies into a larger block before the old one is
 * released, so a failed reserve leaves the content as it was.
 */
#include "store/owned_bytes.hpp"

#include <cstdint>
#include <cstring>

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
  // With the size at zero, reserve does not carry over bytes about to be replaced.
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

}  // namespace tinctor
