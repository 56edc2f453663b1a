// What each system fills in for the store (store/posix/, store/windows/): where the destination
// is and what kind of file it is, the scratch files, plain reads and writes, the temporary that
// replaces the destination whole or vanishes, and the in-place write. destination_store.cpp
// decides which path a run takes; pending_content.cpp and temporary_name.cpp hold what the
// systems share. Internal to the store: the programs include store/store.hpp.
#ifndef TINCTOR_STORE_PLATFORM_CONTRACT_HPP
#define TINCTOR_STORE_PLATFORM_CONTRACT_HPP

#include <cstddef>
#include <cstdint>

#include "store/owned_bytes.hpp"
#include "store/system_error.hpp"

#if defined(_WIN32)
#include "store/windows/windows_state.hpp"
#else
#include "store/posix/posix_state.hpp"
#endif

namespace tinctor {

// A POSIX descriptor, or a Windows HANDLE as a number. -1 is "none" on both.
using native_file = std::intptr_t;
constexpr native_file no_file = -1;

// How a step of the store went. Each step says which of these it can give.
enum class step_result {
  done,
  refused,    // the system will not let this user do it here: for a destination, "may not be
              // written"; for a replacement, a reason to write in place instead
  no_room,    // a full disk, a quota or a file-size limit
  failed,     // any other failure of the system
  no_memory,
};

enum class destination_kind {
  missing,      // nothing there yet, in a folder that exists
  replaceable,  // a regular file with a single name
  in_place,     // a device, a pipe, a hard-linked file, or one that cannot be replaced
};

// The destination as found once at the start: its folder, and its final name there, reached
// through any symbolic links.
struct destination_place {
  destination_place() = default;
  destination_place(const destination_place&) = delete;
  destination_place& operator=(const destination_place&) = delete;
  ~destination_place();

  destination_kind kind = destination_kind::missing;
  owned_bytes name;  // within the folder
  // The destination already opened for writing, where the system resolved its name itself
  // (/proc/self/fd/N, /dev/stdout): it is written through this handle.
  native_file opened = no_file;
  bool folder_keeps_names = true;  // false: what is created there cannot be renamed or removed
  platform_place platform;
};

// Finds what `path` names and sets `place`: done, or refused where it may not be written, is a
// folder, its folder cannot be reached, or it is the very file the messages go to; failed where
// the system failed to tell; no_memory. Never opens an existing destination for writing, except
// one whose name the system resolves itself.
step_result find_destination(const char* path, destination_place& place);

// Where a piece of the content waits.
enum class scratch_place {
  destination_folder,  // an unnamed file on the destination's own file system
  temporary_folder,    // an unnamed file in the system's folder for temporary files
  none,                // every place tried: memory is left
};

// An unnamed file that holds content until an in-place write; gone whatever ends the process.
// no_file where none can be had there.
native_file open_scratch(const destination_place& place, scratch_place where);

// All of `size` bytes at the file's position (done, no_room or failed); `written` tells how
// many got there.
step_result write_file(native_file file, const unsigned char* data, std::size_t size,
                       std::size_t& written);
// Exactly `size` bytes from `offset`; false on a failure or a file that ended early.
bool read_file_at(native_file file, std::uint64_t offset, unsigned char* data, std::size_t size);
void close_file(native_file file);

// `size` bytes that nobody can foresee; false where the system gives none.
bool draw_random(void* data, std::size_t size);

// Random characters of a fresh name, `length` of them (at most 64), in `tag`.
constexpr std::size_t tag_characters = 12;  // 60 bits
bool random_tag(char* tag, std::size_t length);

// A fresh name for a temporary beside `name`, in a folder whose names stop at `longest` bytes:
// NAME.tinctor-TAG with TAG random, NAME cut short where the whole would pass `longest`; where
// the folder's names are shorter than that suffix, .tTAG. done, no_memory, or failed where the
// system gives no random bytes or the names are too short for even 8 random characters.
step_result fresh_name(const owned_bytes& name, std::size_t longest, owned_bytes& result);

// The temporary that becomes the destination: unnamed where the system offers that, otherwise
// beside the destination under a fresh name, removed when this object goes away unreplaced and
// also when a signal ends the process.
class temporary_file {
 public:
  temporary_file() = default;
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;
  ~temporary_file() { discard(); }

  // done; refused where the folder will not take a new file (no right to write there); failed
  // (no room, no free inode, another failure); no_memory.
  step_result create(const destination_place& place);
  native_file file() const { return file_; }
  // Gives the complete temporary the destination's owner, group, access list and mode and puts
  // it in the destination's place: done, failed, no_memory, or refused where the replacement
  // would lose the file's owner, group or access list or the system will not rename over it;
  // it then stays open and unreplaced, for an in-place write.
  step_result replace(const destination_place& place);
  // False where a name it had could not be removed: it is left in the folder.
  bool discard();

 private:
  native_file file_ = no_file;
  platform_temporary platform_;
  owned_bytes name_;
};

class pending_content;

// Writes `content` as the whole new content of the destination itself: opened without
// truncating, locked against other runs, its room reserved first where the system can, then
// written, cut to length and closed, each step checked. done; refused where it cannot be
// opened; failed; no_memory.
step_result write_in_place(destination_place& place, const pending_content& content,
                           unsigned char* buffer, std::size_t buffer_size);

// The reason the system last gave, forgotten at the start of each of the store's steps and
// taken where one fails, before anything else can overwrite it.
void forget_system_error();
system_error last_system_error();

// The signal part of begin_run() alone: a write past a file-size limit made to fail like any
// other write error, a write to a pipe whose reader has gone made to report the failure.
void report_write_signals_as_errors();

}  // namespace tinctor

#endif
