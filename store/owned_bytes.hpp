// Bytes the store owns (names, paths, access-control lists, content held in memory), from the
// seam's allocate so that a lack of memory is a value and a test can make it happen.
#ifndef TINCTOR_STORE_OWNED_BYTES_HPP
#define TINCTOR_STORE_OWNED_BYTES_HPP

#include <cstddef>

namespace tinctor {

// Bytes from sys::allocate, given back when the object goes; never throws.
class owned_bytes {
 public:
  owned_bytes() = default;
  owned_bytes(const owned_bytes&) = delete;
  owned_bytes& operator=(const owned_bytes&) = delete;
  ~owned_bytes() { clear(); }
  // Room for `size` bytes, plus a terminating zero for text; false when memory cannot be had.
  bool reserve(std::size_t size);
  // A copy of `size` bytes, followed by a zero.
  bool assign(const void* data, std::size_t size);
  void clear();
  unsigned char* data() const { return data_; }
  char* text() const { return reinterpret_cast<char*>(data_); }
  std::size_t size() const { return size_; }
  void set_size(std::size_t size) { size_ = size; }
  bool empty() const { return size_ == 0; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t room_ = 0;
};

}  // namespace tinctor

#endif
