// Fixtures of the end-to-end test that need a POSIX system, most of them Linux and root:
// small file systems, bind mounts, the append-only attribute, access-control lists, a file
// watcher, a pipe reader that quits.
#ifndef TINCTOR_TESTS_CLI_FIXTURES_HPP
#define TINCTOR_TESTS_CLI_FIXTURES_HPP

#include <functional>
#include <string>
#include <vector>

#include "cli_common.hpp"

namespace cli {

#if !defined(_WIN32)
#if defined(__linux__)
// A small tmpfs of the case's own at `where`, unmounted when the case ends.
void mount_tmpfs(const std::string& where, const std::string& options, unsigned long flags = 0);
void remount_read_only(const std::string& where);
void bind_mount(const std::string& from, const std::string& onto);

// A tmpfs of 256 KiB at FOLDER/small, after `set_up` has put its files there, filled to the
// last block.
void small_full_disk(const std::string& folder, const std::function<void(const std::string& small)>& set_up);
// Fills a file system with empty files until no inode is left.
void fill_inodes(const std::string& folder);
// Everything in the folder but the file that filled the disk, whose size no case predicts.
file_map contents_without_filler(const std::string& folder);
// The empty files fill_inodes() made, by path from the folder listed.
file_map fillers(const std::string& folder, const std::string& prefix);

// The append-only attribute on a folder, cleared when the case ends.
void append_only_folder(const std::string& folder);

// One entry of an access-control list: what it names (tag, and user or group id) and its
// rights (4 read, 2 write, 1 execute).
constexpr unsigned acl_owner = 1, acl_user = 2, acl_group = 4, acl_mask = 0x10, acl_others = 0x20;
struct access_entry {
  unsigned tag;
  unsigned rights;
  unsigned id = 0xFFFFFFFFu;
};
// The list as the system stores it, entries in the order it keeps them (by tag, then id).
std::string access_list(const std::vector<access_entry>& entries);
// Denies the user nobody, lets the owner read and write, everyone else read.
std::string denying_access_list();
// The list a folder hands to the files made in it.
void give_default_access_list(const std::string& folder, const std::string& blob);
std::string access_list_of(const std::string& path);
void give_access_list(const std::string& path);
void give_access_list_of(const std::string& path, const std::string& blob);
void give_user_attribute(const std::string& path, const std::string& name, const std::string& value);
std::string user_attribute_of(const std::string& path, const std::string& name);

// A FUSE file system (bindfs) at `onto` that shows `from`, unmounted when the case ends;
// skipped where /dev/fuse or bindfs is missing.
void fuse_mirror(const std::string& from, const std::string& onto);

// The kernel's refusal to follow links planted in sticky world-writable folders, turned on for
// the case where it is off (and back off when the case ends).
void protect_symbolic_links();

// A file whose reported size is larger than what reading it gives, or empty where none is
// found.
std::string shorter_than_its_size();

// `path` opened at descriptor `number` (closed on exec unless a run keeps it), until the case
// ends.
void open_at_descriptor(const std::string& path, int flags, int number);
// Everything a descriptor's file holds, read without moving its position.
std::string content_of_descriptor(int number);

// Watches a file for a close after writing, which file watchers take for a change.
void watch_for_close_after_write(const std::string& path);
bool saw_close_after_write();
#endif

// A reader that opens a named pipe and leaves at once.
void start_quitting_reader(const std::string& fifo);
#endif

}  // namespace cli

#endif
