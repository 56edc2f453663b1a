#ifndef TINCTOR_TOOL_STORE_DESTINATION_HPP
#define TINCTOR_TOOL_STORE_DESTINATION_HPP

#include <cstddef>

namespace tinctor {

enum class store_result {
  stored,
  cannot_open,   // the destination may not be created or written
  write_failed,  // writing, flushing, closing or the final rename failed
};

// Writes `size` bytes as the whole new content of `path`.
store_result store_destination(const char* path, const unsigned char* data, std::size_t size);

}  // namespace tinctor

#endif
