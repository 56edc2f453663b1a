// The operating-system side of storing the destination: where it is and what kind of file it
// is, a temporary that replaces it whole or vanishes, and the in-place write. The platform files
// (file_system_posix.cpp, file_system_windows.cpp) hold only what differs between systems;
// pending_content.cpp holds what does not. store_destination.cpp decides which path a run takes.
#ifndef TINCTOR_STORE_FILE_SYSTEM_HPP
#define TINCTOR_STORE_FILE_SYSTEM_HPP

#include <cstddef>
#include <cstdint>

namespace tinctor {

// A POSIX descriptor, or a Windows HANDLE as a number. -1 is "none" on both.
using native_file = std::intptr_t;
constexpr native_file no_file = -1;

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

enum class destination_kind {
  missing,      // nothing there yet, in a folder that exists
  replaceable,  // a regular file with a single name
  in_place,     // a device, a pipe, a hard-linked file, or one that cannot be replaced
  refused,      // may not be written, is a folder, its folder cannot be reached, or it is
                // the very file the messages go to
  failed,       // the system failed to tell what it is
  no_memory,
};

// The destination as found once at the start: its folder, held open where the system allows so
// that every later step works relative to it, and its final name there, reached through any
// symbolic links.
struct destination_place {
  destination_place() = default;
  destination_place(const destination_place&) = delete;
  destination_place& operator=(const destination_place&) = delete;
  ~destination_place();

  destination_kind kind = destination_kind::refused;
  owned_bytes name;         // within the folder
  int folder = -1;          // POSIX: the folder, opened once
  owned_bytes folder_path;  // Windows: the folder as a path, with its separator
  // The destination already opened for writing, where the system resolved its name itself
  // (/proc/self/fd/N, /dev/stdout): it is written through this descriptor.
  native_file opened = no_file;
  bool folder_keeps_names = true;  // false: what is created there cannot be renamed or removed
  // What a replacement must carry over, read from the existing file.
  long long owner = -1;
  long long group = -1;
  unsigned mode = 0;
  owned_bytes access_list;  // the access-control list, as the system stores it; empty: none
  std::uint32_t attributes = 0;  // Windows file attributes
};

// Finds what `path` names. Never opens an existing destination for writing, except one whose
// name the system resolves itself.
void find_destination(const char* path, destination_place& place);

// Where a piece of the content waits.
enum class scratch_place {
  destination_folder,  // an unnamed file on the destination's own file system
  temporary_folder,    // an unnamed file in the system's folder for temporary files
  none,                // every place tried: memory is left
};

// An unnamed file that holds content until an in-place write; gone whatever ends the process.
// no_file where none can be had there.
native_file open_scratch(const destination_place& place, scratch_place where);

enum class write_answer { written, no_room, failed };
// All of `size` bytes at the file's position; `done` tells how many got there.
write_answer write_file(native_file file, const unsigned char* data, std::size_t size,
                        std::size_t& done);
// Exactly `size` bytes from `offset`; false on a failure or a file that ended early.
bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size);
void close_file(native_file file);

// Content on its way to the destination, in up to three parts: the temporary beside the
// destination or an unnamed scratch file, then (where one runs out of room) another scratch
// file, then memory. Written once from start to end, read back any number of times.
class pending_content {
 public:
  pending_content() = default;
  pending_content(const pending_content&) = delete;
  pending_content& operator=(const pending_content&) = delete;
  ~pending_content() { clear(); }

  // Starts with `file`, which the caller owns, as the only part: running out of room there is
  // an answer, not a reason to go elsewhere.
  void begin(native_file file);
  // Starts with the first scratch that can be had for `place`, or memory.
  void begin_scratch(const destination_place* place);
  enum class answer { written, no_room, no_memory, failed };
  // A part that runs out of room is continued in the next place that takes the rest.
  answer write(const unsigned char* data, std::size_t size);
  bool read_back(std::uint64_t offset, unsigned char* data, std::size_t size) const;
  // The file given to begin(), now open under another handle.
  void reattach(native_file file) {
    if (count_ > 0 && parts_[0].borrowed) parts_[0].file = file;
  }
  std::uint64_t size() const { return size_; }
  void clear();

 private:
  struct part {
    native_file file = no_file;  // no_file: memory
    bool borrowed = false;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
  };
  bool next_part();
  bool grow_memory(std::uint64_t needed);

  static constexpr int most_parts = 3;
  part parts_[most_parts];
  int count_ = 0;
  bool continues_ = false;  // a part out of room is continued elsewhere
  bool memory_used_ = false;
  scratch_place next_scratch_ = scratch_place::destination_folder;
  const destination_place* place_ = nullptr;
  owned_bytes memory_;
  std::uint64_t size_ = 0;
};

// Copies all of `content` to `file` from its position, through `buffer`.
write_answer copy_content(const pending_content& content, native_file file, unsigned char* buffer,
                          std::size_t buffer_size);

// NAME.tinctor-PID-TAG, NAME cut short where the whole would pass `longest` bytes. False where
// it cannot be made.
bool temporary_name(const owned_bytes& name, unsigned long process, unsigned attempt,
                    std::size_t longest, owned_bytes& result);

enum class create_result {
  created,
  refused,  // the folder will not take a new file (no right to write there)
  failed,   // no room, no free inode, or another failure of the system
  no_memory,
};

enum class replace_result {
  replaced,
  refused,  // the replacement would lose the file's owner, group or access list, or the
            // system will not rename over it: write it in place instead
  failed,
  no_memory,
};

// The temporary that becomes the destination: unnamed where the system offers that, otherwise
// beside the destination under a fresh name, removed when this object goes away unreplaced and
// also when a signal ends the process.
class temporary_file {
 public:
  temporary_file() = default;
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  ~temporary_file() { discard(); }

  create_result create(const destination_place& place);
  native_file file() const { return file_; }
  // Gives the complete temporary the destination's owner, group, access list and mode and puts
  // it in the destination's place. Refused: it stays open and unreplaced, for an in-place write.
  replace_result replace(const destination_place& place);
  void discard();

 private:
  native_file file_ = no_file;
  bool named_ = false;  // it has a name beside the destination, not yet renamed or removed
  bool marked_ = false;  // Windows: goes with its last handle
  owned_bytes name_;
};

enum class in_place_result { written, cannot_open, write_failed, no_memory };

// Writes `content` as the whole new content of the destination itself: opened without
// truncating, locked against other runs, its room reserved first where the system can, then
// written, cut to length and closed, each step checked.
in_place_result write_in_place(destination_place& place, const pending_content& content,
                               unsigned char* buffer, std::size_t buffer_size);

// At the start of a run: descriptors 0, 1 and 2 made open (on the null device where closed), so
// that no file the run opens takes one of them; a write past a file-size limit made to fail
// like any other write error, and a write to a pipe whose reader has gone made to report the
// failure instead of ending the process. A signal the caller chose to ignore stays ignored.
void begin_run();
// The signal part of begin_run() alone.
void report_write_signals_as_errors();

}  // namespace tinctor

#endif
