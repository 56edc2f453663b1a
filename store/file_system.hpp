// The operating-system side of storing the destination: where it is and what kind of file it
// is, a temporary beside it that replaces it whole or vanishes, an unnamed scratch file that
// holds texels for a destination that must be written in place, and that in-place write.
// store_destination.cpp decides which of these a run uses.
#ifndef TINCTOR_STORE_FILE_SYSTEM_HPP
#define TINCTOR_STORE_FILE_SYSTEM_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tinctor {

enum class destination_kind {
  missing,      // nothing there yet, in a folder that exists
  replaceable,  // a regular file with a single name
  in_place,     // a device, a pipe, a hard-linked file: must be written itself
  refused,      // may not be written, is a folder, or its folder cannot be reached
};

// The destination as found once at the start: its folder, held open where the system allows
// so that every later step works relative to it, and its final name there, reached through
// any symbolic links.
struct destination_place {
  destination_place() = default;
  destination_place(const destination_place&) = delete;
  destination_place& operator=(const destination_place&) = delete;
  ~destination_place();

  destination_kind kind = destination_kind::refused;
  std::string name;              // within the folder
  int folder = -1;               // POSIX: the folder, opened once
  std::string folder_path;       // Windows: the folder as a path, with its separator
  bool folder_keeps_names = true;  // false: what is created there cannot be renamed or removed
  // What a replacement must carry over, read from the existing file.
  long long owner = -1;
  long long group = -1;
  unsigned mode = 0;
  std::vector<unsigned char> access_list;  // the access-control list, as the system stores it
  std::uint32_t attributes = 0;            // Windows file attributes
};

// Finds what `path` names. Never opens an existing destination for writing.
void find_destination(const char* path, destination_place& place);

enum class create_result {
  created,
  refused,  // the folder will not take a new file (no right to write there)
  failed,   // no room, no free inode, or another failure of the system
};

enum class replace_result {
  replaced,
  refused,  // the replacement would lose the file's owner, group or access list, or the
            // system will not rename over it: write it in place instead
  failed,
};

// Texels on their way to the destination: a temporary beside it under a fresh name, or an
// unnamed scratch file elsewhere (held in memory where the system offers none). A temporary
// is removed when the object goes away unreplaced, and also when a signal ends the process.
class pending_file {
 public:
  pending_file() = default;
  pending_file(const pending_file&) = delete;
  pending_file& operator=(const pending_file&) = delete;
  ~pending_file() { discard(); }

  // Readable by its owner alone until it is complete.
  create_result create_beside(const destination_place& place);
  bool create_scratch();
  bool write(const unsigned char* data, std::size_t size);
  // Gives the finished temporary the destination's attributes, closes it, checking the close,
  // and renames it over the destination.
  replace_result replace(const destination_place& place);
  // Reads back what was written, for an in-place write. False on a read failure.
  bool read_back(std::uint64_t offset, unsigned char* data, std::size_t size);
  std::uint64_t size() const { return size_; }
  void discard();

 private:
  int descriptor_ = -1;
  bool named_ = false;  // a temporary beside the destination, not yet renamed or removed
  std::uint64_t size_ = 0;
  std::vector<unsigned char> memory_;  // scratch where no scratch file could be had
  bool in_memory_ = false;
};

enum class in_place_result { written, cannot_open, write_failed };

// Writes what `content` holds as the whole new content of the destination itself: opened
// without truncating, locked against other runs, its room reserved first where the system can,
// then written, cut to length and closed, each step checked.
in_place_result write_in_place(const destination_place& place, pending_file& content);

// Makes a write past a file-size limit fail like any other write error, and a write to a pipe
// whose reader has gone report the failure instead of ending the process. Both keep a signal
// the caller chose to ignore ignored.
void report_write_signals_as_errors();

// For tests: the close of a pending file goes through here, so that a test can make it fail.
extern int (*close_pending_descriptor)(int descriptor);

}  // namespace tinctor

#endif
