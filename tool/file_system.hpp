// The operating-system side of storing the destination: what kind of file the destination
// is, and a temporary file beside it that either replaces it whole or vanishes.
#ifndef TINCTOR_TOOL_FILE_SYSTEM_HPP
#define TINCTOR_TOOL_FILE_SYSTEM_HPP

#include <cstddef>

namespace tinctor {

enum class destination_kind {
  missing,      // nothing there yet (or its directory is missing)
  replaceable,  // a regular file with a single name: safe to swap for a new one
  in_place,     // a device, pipe, symbolic link or hard-linked file: must be written itself
};

struct destination_info {
  destination_kind kind = destination_kind::missing;
  unsigned permissions = 0;  // of a replaceable file, to carry over to its replacement
};

destination_info inspect_destination(const char* path);

// Makes a write past a file-size limit fail like any other write error, instead of the
// system killing the process, so that it is reported and the temporary removed.
void report_size_limits_as_write_errors();

// Whether an existing file may be opened for writing. Opens it without truncating.
bool may_write(const char* path);

// A file created beside the destination under a fresh name, exclusively. It is removed when
// the object goes away without commit(), and also if the process is interrupted or
// terminated by a signal while it exists.
class temporary_file {
 public:
  temporary_file() = default;
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  ~temporary_file();

  // False when no file could be made there (for instance a directory the user may not
  // write into, or one that does not exist).
  bool create_beside(const char* destination, const destination_info& info);
  // Writes all bytes; false on any short or failed write.
  bool write_all(const unsigned char* data, std::size_t size);
  // Closes the file, checking the close, then renames it over the destination.
  bool commit(const char* destination);

 private:
  void discard();

  int descriptor_ = -1;
  bool exists_ = false;
};

}  // namespace tinctor

#endif
