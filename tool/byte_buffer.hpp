#ifndef TINCTOR_TOOL_BYTE_BUFFER_HPP
#define TINCTOR_TOOL_BYTE_BUFFER_HPP

#include <cstddef>

namespace tinctor {

// A whole-file buffer, given back when it goes out of scope or on release().
class byte_buffer {
 public:
  byte_buffer() = default;
  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  ~byte_buffer() { release(); }

  // False when the memory cannot be had. A request for zero bytes fails too: there is
  // nothing to convert.
  bool obtain(std::size_t size);
  void release();
  unsigned char* data() const { return data_; }

 private:
  unsigned char* data_ = nullptr;
  void* mapping_ = nullptr;  // where the buffer is a mapping of its own
  std::size_t mapping_size_ = 0;
};

}  // namespace tinctor

#endif
