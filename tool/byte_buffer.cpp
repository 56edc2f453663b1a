/*
 * Backs the buffer with malloc; release() clears the pointer, so obtain() and the destructor may
 * repeat it.
 */
#include "tool/byte_buffer.hpp"

#include <cstdlib>

namespace tinctor {

bool byte_buffer::obtain(std::size_t size) {
  release();
  if (size == 0) return false;
  data_ = static_cast<unsigned char*>(std::malloc(size));
  return data_ != nullptr;
}

void byte_buffer::release() {
  std::free(data_);
  data_ = nullptr;
}

}  // namespace tinctor
