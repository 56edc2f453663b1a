// Standard output as the messages use it on Windows: pieces gathered, each line feed given the
// carriage return before it that the C runtime's text mode gives it, and written through the
// seam when finished, a write that moves only part continued until all is out. (On POSIX the
// messages still go through the C library's standard output.)
#ifndef TINCTOR_STORE_MESSAGE_OUTPUT_HPP
#define TINCTOR_STORE_MESSAGE_OUTPUT_HPP

#include <cstddef>

#if defined(_WIN32)
namespace tinctor {

class message_output {
 public:
  void add(const char* text, std::size_t size);
  // False where the system refused a write (or there is no standard output).
  bool finish();

 private:
  bool flush();

  char buffer_[1024];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace tinctor
#endif

#endif
