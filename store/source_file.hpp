// A file read from start to end: the source of a conversion, the texel file of the preview, the
// picture of the importer. Closed on every way out.
#ifndef TINCTOR_STORE_SOURCE_FILE_HPP
#define TINCTOR_STORE_SOURCE_FILE_HPP

#include <cstddef>
#include <cstdint>

#include "store/system_error.hpp"

namespace tinctor {

enum class source_result {
  done,
  not_found,       // cannot be opened: missing, or refused by the system
  is_folder,       // opens on some systems, but never reads
  not_positioned,  // cannot be positioned (a pipe, for instance)
  no_length,       // its length cannot be had
  read_failed,     // opened, but the system failed to tell what it is
};

class source_file {
 public:
  source_file() = default;
  source_file(const source_file&) = delete;
  source_file& operator=(const source_file&) = delete;
  ~source_file() { close(); }

  // Opens for reading without waiting (a named pipe would block the open until some writer
  // came along) and finds the length.
  source_result open(const char* path, std::int64_t& length);
  // Exactly `size` more bytes, in order; false when fewer could be had or the read failed.
  bool read(unsigned char* data, std::size_t size);
  void close();
  // Why the system failed the open or read that failed, as its failing call left it; no code
  // where no call failed (a file that ended early; a folder is EISDIR).
  system_error error() const { return error_; }

 private:
  // `result`, with the reason the system gave for it.
  source_result failed(source_result result);
  system_error error_{};
  // A POSIX descriptor, or on Windows the HANDLE as a number; -1 is none.
  std::intptr_t file_ = -1;
};

}  // namespace tinctor

#endif
