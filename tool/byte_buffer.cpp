#include "tool/byte_buffer.hpp"

#include <cstdlib>

namespace tinctor {

bool byte_buffer::obtain(std::size_t size) {
  release();
  if (size == 0) return false;
  data_ = static_cast<unsigned char*>(std::malloc(size));
  if (data_ == nullptr) return false;
  size_ = size;
  return true;
}

void byte_buffer::release() {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace tinctor
