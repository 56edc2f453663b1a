#ifndef TINCTOR_STORE_BYTE_BUFFER_HPP
#define TINCTOR_STORE_BYTE_BUFFER_HPP

#include <cstddef>

namespace tinctor {

// A buffer from the heap, aligned to a page, given back when it goes out of scope or on release().
class byte_buffer {
 public:
  byte_buffer() = default;
  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  ~byte_buffer() { release(); }

  // False when the memory cannot be had, and for a request of zero bytes.
  bool obtain(std::size_t size);
  void release();
  unsigned char* data() const { return data_; }

 private:
  void* block_ = nullptr;
  unsigned char* data_ = nullptr;
};

}  // namespace tinctor

#endif
