// The store on its own, where a test can make the system fail in ways a real disk seldom does.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/platform_contract.hpp"
#include "store/store.hpp"
#include "store/system_calls.hpp"
#include "support/files.hpp"

#if defined(_WIN32)
#include <windows.h>

#include "store/windows/system_calls.hpp"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/mount.h>
#include <sys/xattr.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) { return support::read_file(p.string()); }

class Store : public testing::Test {
 protected:
  void SetUp() override {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = fs::temp_directory_path() / ("tinctor-store-" + std::to_string(stamp));
    ASSERT_TRUE(fs::create_directory(folder_));
    std::ofstream(folder_ / "out.raw", std::ios::binary) << "old";
  }
  void TearDown() override {
    tinctor::sys::clear_fault();
    std::error_code e;
    fs::remove_all(folder_, e);
  }
  std::size_t entries() const {
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder_); it != fs::directory_iterator(); ++it) ++n;
    return n;
  }
  // The store's named temporaries in the folder.
  std::vector<fs::path> temporaries() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().find(".tinctor-") != std::string::npos) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
  // The content committed, or abandoned.
  static void end(tinctor::destination_store& store, bool commit) {
    if (commit) {
      EXPECT_EQ(store.commit(), tinctor::store_result::done);
    } else {
      store.abandon();
    }
  }

  fs::path folder_;
};


// A delayed write error (a full disk, a quota, NFS) told only by a close.
TEST_F(Store, FailingCloseOfTheTemporaryIsAWriteErrorThatKeepsTheOldFile) {
  const std::string path = (folder_ / "out.raw").string();
  tinctor::destination_store store;
  ASSERT_EQ(store.open(path.c_str()), tinctor::store_result::done);
  const unsigned char texels[] = {0xF8, 0x01, 0x00, 0x3F};
  ASSERT_TRUE(store.write(texels, sizeof texels));
  // The first close the commit makes is the one that tells.
#if defined(_WIN32)
  tinctor::sys::plan_fault({tinctor::sys::call::CloseHandle, 1, ERROR_DISK_FULL, 1});
#else
  tinctor::sys::plan_fault({tinctor::sys::call::close, 1, EIO, 1});
#endif
  EXPECT_EQ(store.commit(), tinctor::store_result::write_failed);
  EXPECT_TRUE(tinctor::sys::fault_met());
  EXPECT_EQ(read_file(folder_ / "out.raw"), "old");
  EXPECT_EQ(entries(), 1u) << "the temporary was left behind";
}

TEST_F(Store, PiecesMakeTheWholeContent) {
  const std::string path = (folder_ / "out.raw").string();
  tinctor::destination_store store;
  ASSERT_EQ(store.open(path.c_str()), tinctor::store_result::done);
  for (const char* piece : {"ab", "", "cde", "f"}) {
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>(piece), std::char_traits<char>::length(piece)));
  }
  EXPECT_EQ(store.commit(), tinctor::store_result::done);
  EXPECT_EQ(read_file(folder_ / "out.raw"), "abcdef");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(Store, AbandonedContentLeavesTheOldFileAndNoTemporary) {
  const std::string path = (folder_ / "out.raw").string();
  {
    tinctor::destination_store store;
    ASSERT_EQ(store.open(path.c_str()), tinctor::store_result::done);
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("new"), 3));
    store.abandon();
  }
  EXPECT_EQ(read_file(folder_ / "out.raw"), "old");
  EXPECT_EQ(entries(), 1u);
}

// Which file a name leads to: its inode, or on Windows its file index.
std::uint64_t file_id(const fs::path& p) {
#if defined(_WIN32)
  const HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(h, &information) != 0;
  CloseHandle(h);
  return known ? (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow : 0;
#else
  struct stat s {};
  return stat(p.c_str(), &s) == 0 ? static_cast<std::uint64_t>(s.st_ino) : 0;
#endif
}

// One failure of the system, met while the store takes its content or while it commits, and
// what the store must make of it. Only a refusal may send the content in place; any other
// failure keeps the old file; a scratch file out of room is continued elsewhere.
TEST_F(Store, EachFailureOfTheSystemHasItsAnswer) {
  using tinctor::store_result;
  using tinctor::sys::call;
  enum class outcome { replaced, in_place, kept };
  struct failure_case {
    const char* name;
    tinctor::sys::fault fault;
    bool at_commit;    // planned just before the commit, else before the open
    bool hard_linked;  // a destination written in place from a scratch file
    store_result expected;
    outcome then;
    tinctor::sys::fault also{};  // a second fault, planned with the first
    mode_t old_mode = 0644;
    bool others_group = false;  // the old file in the group nobody (root only)
    bool user_attribute = false;  // the old file with a user.* attribute, to be carried over
    bool new_destination = false;  // no old file: the run creates it
    tinctor::sys::fault third{};   // planned with the first two
  };
  const failure_case cases[] = {
#if defined(_WIN32)
      // The second piece finds the scratch file full: it goes on in the temporary folder, then
      // in memory. The first write of each run is of the texels.
      {"ScratchOutOfRoomGoesOnElsewhere", {call::WriteFile, 2, ERROR_DISK_FULL, 1}, false, true, store_result::done, outcome::in_place},
      {"EveryScratchOutOfRoomGoesOnInMemory", {call::WriteFile, 2, ERROR_HANDLE_DISK_FULL, 2}, false, true, store_result::done, outcome::in_place},
      {"ScratchWriteErrorKeepsTheOldFile", {call::WriteFile, 2, ERROR_IO_DEVICE, 1}, false, true, store_result::write_failed, outcome::kept},
      {"PartialScratchWriteIsContinued", {call::WriteFile, 1, tinctor::sys::partial_transfer, 1}, false, true, store_result::done, outcome::in_place},
      {"PartialTemporaryWriteIsContinued", {call::WriteFile, 2, tinctor::sys::partial_transfer, 1}, false, false, store_result::done, outcome::replaced},
      {"PartialReadBackIsContinued", {call::ReadFile, 1, tinctor::sys::partial_transfer, 1}, true, true, store_result::done, outcome::in_place},
      {"FailedReadBackKeepsTheOldFile", {call::ReadFile, 1, ERROR_IO_DEVICE, 1}, true, true, store_result::write_failed, outcome::kept},
      {"UnknownTypeOfTheDestinationKeepsTheOldFile", {call::GetFileType, 1, ERROR_INVALID_HANDLE, 1}, false, false, store_result::write_failed, outcome::kept},
      {"UnknownTypeOfTheOpenedDestinationKeepsTheOldFile", {call::GetFileType, 1, ERROR_INVALID_HANDLE, 1}, true, true, store_result::write_failed, outcome::kept},
      {"FailedStatusOfTheDestinationKeepsTheOldFile", {call::GetFileInformationByHandle, 1, ERROR_IO_DEVICE, 1}, false, false, store_result::write_failed, outcome::kept},
      {"FailedLockOfTheOpenedDestination", {call::LockFileEx, 1, ERROR_LOCK_VIOLATION, 1}, true, true, store_result::write_failed, outcome::kept},
      {"DestinationHeldByAnotherProgramIsRefused", {call::CreateFileW, 1, ERROR_SHARING_VIOLATION, 1}, true, true, store_result::cannot_open, outcome::kept},
      {"BusyReplaceIsTriedAgain", {call::ReplaceFileW, 1, ERROR_SHARING_VIOLATION, 1}, true, false, store_result::done, outcome::replaced},
      {"FailedReplaceIsAMove", {call::ReplaceFileW, 1, ERROR_UNABLE_TO_MOVE_REPLACEMENT, 1}, true, false, store_result::done, outcome::replaced},
      {"FailedUnmarkKeepsTheOldFile", {call::SetFileInformationByHandle, 1, ERROR_ACCESS_DENIED, 1}, true, false, store_result::write_failed, outcome::kept},
      {"UnmarkedTemporaryIsStillReplaced", {call::SetFileInformationByHandle, 1, ERROR_INVALID_PARAMETER, 1}, false, false, store_result::done, outcome::replaced},
      {"NoMemoryKeepsTheOldFile", {call::allocate, 1, ENOMEM, 1}, false, false, store_result::out_of_memory, outcome::kept},
      {"NoTemporaryKeepsTheOldFile", {call::CreateFileW, 2, ERROR_DISK_FULL, 1}, false, false, store_result::write_failed, outcome::kept},
      {"TakenTemporaryNameMovesToTheNext", {call::CreateFileW, 2, ERROR_FILE_EXISTS, 1}, false, false, store_result::done, outcome::replaced},
#else
      // The second piece finds the scratch file full: it goes on in /tmp, then in memory.
      {"ScratchOutOfRoomGoesOnElsewhere", {call::write, 2, ENOSPC, 1}, false, true, store_result::done, outcome::in_place},
      {"EveryScratchOutOfRoomGoesOnInMemory", {call::write, 2, ENOSPC, 2}, false, true, store_result::done, outcome::in_place},
      {"ScratchQuotaGoesOnElsewhere", {call::write, 1, EDQUOT, 1}, false, true, store_result::done, outcome::in_place},
      {"ScratchWriteErrorKeepsTheOldFile", {call::write, 2, EIO, 1}, false, true, store_result::write_failed, outcome::kept},
      {"FailedStatusOfTheOpenedDestination", {call::fstat, 1, EIO, 1}, true, true, store_result::write_failed, outcome::kept},
      {"FailedLockOfTheOpenedDestination", {call::flock, 1, ENOLCK, 1}, true, true, store_result::write_failed, outcome::kept},
      {"RefusedRenameWritesInPlace", {call::renameat, 1, EPERM, 1}, true, false, store_result::done, outcome::in_place},
      {"BusyRenameWritesInPlace", {call::renameat, 1, EBUSY, 1}, true, false, store_result::done, outcome::in_place},
      {"FailedRenameKeepsTheOldFile", {call::renameat, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"FailedLinkKeepsTheOldFile", {call::linkat, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"RefusedModeWritesInPlace", {call::fchmod, 1, EPERM, 1}, true, false, store_result::done, outcome::in_place, {}, 0604},
      // A file system without chmod (a FUSE daemon): a mode that needs no change is kept, one
      // that does sends the content in place.
      {"ModeWithoutChmodWritesInPlace", {call::fchmod, 1, ENOSYS, 1}, true, false, store_result::done, outcome::in_place, {}, 0604},
      {"ModeWithoutChmodThatIsRightReplaces", {call::fchmod, 1, ENOSYS, 1}, true, false, store_result::done, outcome::replaced},
      // An owner, group or list entry that a user namespace does not map.
      {"UnmappedGroupWritesInPlace", {call::fchown, 1, EINVAL, 1}, true, false, store_result::done, outcome::in_place, {}, 0644, true},
      {"UnmappedAttributeWritesInPlace", {call::fsetxattr, 1, EINVAL, 1}, true, false, store_result::done, outcome::in_place, {}, 0644, false, true},
      // No /proc, and a kernel that keeps linkat's direct form for CAP_DAC_READ_SEARCH: the
      // unnamed file cannot get a name, so a named one takes its content.
      {"NoLinkFormReplacesThroughANamedTemporary", {call::linkat, 1, ENOENT, 2}, true, false, store_result::done, outcome::replaced},
      // A folder whose names stop at 14 bytes, as on minix or System V file systems.
      {"FourteenByteNamesStillGetAFreshName", {call::fpathconf, 1, 0, 1, 14}, true, false, store_result::done, outcome::replaced},
      // The destination gone between its status and the read of its list: a new file.
      {"DestinationGoneBeforeItsMountCheckIsCreatedAnew", {call::statx, 1, ENOENT, 1}, false, false, store_result::done, outcome::replaced, {call::open, 2, ENOENT, 1}},
      {"DestinationGoneBeforeItsListIsCreatedAnew", {call::lgetxattr, 1, ENOENT, 1}, false, false, store_result::done, outcome::replaced, {call::open, 2, ENOENT, 1}},
      {"FailedModeKeepsTheOldFile", {call::fchmod, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"FailedCopyCloseKeepsTheOldFile", {call::close, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"UnreadableListKeepsTheOldFile", {call::lgetxattr, 1, EIO, 1}, false, false, store_result::write_failed, outcome::kept},
      {"UnknownFolderFlagsKeepTheOldFile", {call::statx, 1, EIO, 1}, false, false, store_result::write_failed, outcome::kept},
      {"NoMemoryKeepsTheOldFile", {call::allocate, 1, ENOMEM, 1}, false, false, store_result::out_of_memory, outcome::kept},
      {"NoTemporaryKeepsTheOldFile", {call::open, 2, ENOSPC, 1}, false, false, store_result::write_failed, outcome::kept},
      {"InterruptedCreateIsRetried", {call::open, 2, EINTR, 1}, false, false, store_result::done, outcome::replaced},
      {"InterruptedRenameIsRetried", {call::renameat, 1, EINTR, 1}, true, false, store_result::done, outcome::replaced},
      // ENOENT from the unnamed file's open is a kernel without unnamed files, not a missing
      // folder: a named temporary, for an old file and for a new one.
      {"UnnamedFileNotFoundTakesANamedTemporary", {call::open, 2, ENOENT, 1}, false, false, store_result::done, outcome::replaced},
      {"UnnamedFileNotFoundStillCreatesANewFile", {call::open, 2, ENOENT, 1}, false, false, store_result::done, outcome::replaced, {}, 0644, false, false, true},
      // A file system that refuses every trim (vfat through FUSE, which has no chmod either):
      // a file that already has exactly the new length, or was just created, needs none.
      {"RefusedTrimOfAShorterOldFileIsNoFault", {call::renameat, 1, EPERM, 1}, true, false, store_result::done, outcome::in_place, {call::ftruncate, 1, EPERM, 1u << 30}},
      {"NewFileWithoutChmodOrTrimIsCreated", {call::open, 2, EOPNOTSUPP, 1}, false, false, store_result::done, outcome::replaced, {call::fchmod, 1, ENOSYS, 1u << 30}, 0644, false, false, true, {call::ftruncate, 1, EPERM, 1u << 30}},
#endif
  };
  const fs::path out = folder_ / "out.raw";
  const fs::path other = folder_ / "other.raw";
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code e;
    fs::remove(other, e);
    fs::remove(out, e);
    if (!c.new_destination) std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
#if !defined(_WIN32)
    if (!c.new_destination) {
      ASSERT_EQ(chmod(out.c_str(), c.old_mode), 0);
    }
    if (c.others_group && (geteuid() != 0 || chown(out.c_str(), static_cast<uid_t>(-1), 65534) != 0)) {
      std::printf("[ skipped  ] %s: needs root to give the file another group\n", c.name);
      continue;
    }
#endif
#if defined(__linux__)
    if (c.user_attribute && setxattr(out.c_str(), "user.tinctor", "kept", 4, 0) != 0) {
      std::printf("[ skipped  ] %s: this file system keeps no user attributes\n", c.name);
      continue;
    }
#endif
    if (c.hard_linked) fs::create_hard_link(out, other);
    const std::uint64_t before = file_id(out);

    store_result r = store_result::done;
    {
      tinctor::destination_store store;
      const tinctor::sys::fault planned[] = {c.fault, c.also, c.third};
      if (!c.at_commit) tinctor::sys::plan_faults(planned, 3);
      r = store.open(out.string().c_str());
      for (const char* piece : {"first-", "second"}) {
        if (r == store_result::done && !store.write(reinterpret_cast<const unsigned char*>(piece), 6)) {
          r = store.failure();
        }
      }
      if (r == store_result::done) {
        if (c.at_commit) tinctor::sys::plan_faults(planned, 3);
        r = store.commit();
      }
      EXPECT_TRUE(tinctor::sys::fault_met()) << "the planned failure was never met";
      tinctor::sys::clear_fault();
    }
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(read_file(out), c.then == outcome::kept ? "old" : "first-second");
    if (c.hard_linked) {
      EXPECT_EQ(read_file(other), read_file(out)) << "the names differ";
    }
    if (c.then == outcome::replaced) {
      EXPECT_NE(file_id(out), before) << "written in place";
    } else {
      EXPECT_EQ(file_id(out), before) << "replaced";
    }
    EXPECT_EQ(entries(), c.hard_linked ? 2u : 1u) << "something was left in the folder";
  }
}

// A folder that refuses the temporary of a new destination refuses the destination too: the
// store says so at once, before any content is taken, and makes nothing.
TEST_F(Store, NewDestinationWhoseFolderRefusesTheTemporaryIsRefusedAtOnce) {
  using tinctor::sys::call;
  const fs::path out = folder_ / "new.raw";
  tinctor::destination_store store;
  // The folder is the first open (on Windows the look at the destination); the temporary in
  // it the second.
#if defined(_WIN32)
  tinctor::sys::plan_fault({call::CreateFileW, 2, ERROR_ACCESS_DENIED, 1});
#else
  tinctor::sys::plan_fault({call::open, 2, EACCES, 1});
#endif
  EXPECT_EQ(store.open(out.string().c_str()), tinctor::store_result::cannot_open);
  EXPECT_TRUE(tinctor::sys::fault_met());
  EXPECT_FALSE(store.write(reinterpret_cast<const unsigned char*>("texels"), 6));
  EXPECT_EQ(store.commit(), tinctor::store_result::cannot_open);
  tinctor::sys::clear_fault();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(entries(), 1u) << "something was made in the folder";
}

// A fresh name is NAME, a start, then random characters, each of the 32 of the store's
// alphabet: drawn many times, every position takes every character and no name comes twice,
// which a name from a handful of values, or with fewer random characters, cannot do.
TEST(FreshName, CarriesItsRandomCharactersFromTheWholeAlphabet) {
  struct shape {
    const char* name;
    std::size_t longest;  // the folder's longest name
    const char* start;    // what comes before the random characters
    std::size_t random;   // how many of them
  };
  const shape shapes[] = {
      {"Usual", 255, "out.raw.tinctor-", 12},
      {"NameCutShort", 24, "out.tinctor-", 12},
      {"FourteenByteNames", 14, ".t", 12},
      {"TenByteNames", 10, ".t", 8},
  };
  const std::string alphabet = "0123456789abcdefghijklmnopqrstuv";
  constexpr int draws = 2000;
  tinctor::owned_bytes base;
  ASSERT_TRUE(base.assign("out.raw", 7));
  for (const shape& sh : shapes) {
    SCOPED_TRACE(sh.name);
    std::set<std::string> names;
    std::vector<std::set<char>> seen(sh.random);
    for (int i = 0; i < draws; ++i) {
      tinctor::owned_bytes made;
      ASSERT_EQ(tinctor::fresh_name(base, sh.longest, made), tinctor::step_result::done);
      const std::string name(made.text(), made.size());
      ASSERT_EQ(name.size(), std::strlen(sh.start) + sh.random) << name;
      ASSERT_EQ(name.compare(0, std::strlen(sh.start), sh.start), 0) << name;
      for (std::size_t k = 0; k < sh.random; ++k) {
        const char c = name[std::strlen(sh.start) + k];
        ASSERT_NE(alphabet.find(c), std::string::npos) << "not of the alphabet: " << name;
        seen[k].insert(c);
      }
      names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(draws)) << "the same fresh name twice";
    for (std::size_t k = 0; k < sh.random; ++k) {
      EXPECT_EQ(seen[k].size(), alphabet.size()) << "random character " << k << " takes fewer values";
    }
  }
}

// Whoever can write the folder may make, in advance, the names a run is likely to try: names
// drawn as the store draws them, many of them. The run still replaces the destination and
// leaves the names made as they were.
TEST_F(Store, NamesMadeInAdvanceDoNotBlockAReplace) {
  struct way {
    const char* name;
    tinctor::sys::fault fault;
  };
  const way ways[] = {
#if defined(_WIN32)
      {"NamedTemporary", {}},
#else
      // The unnamed temporary gets a fresh name before its rename.
      {"UnnamedTemporaryLinked", {}},
      // The folder is the first open, the unnamed temporary the second.
      {"NamedTemporary", {tinctor::sys::call::open, 2, EOPNOTSUPP, 1}},
#endif
  };
  constexpr int planted = 600;
  tinctor::owned_bytes base;
  ASSERT_TRUE(base.assign("out.raw", 7));
  std::set<std::string> names = {"out.raw"};
  for (int i = 0; i < planted; ++i) {
    tinctor::owned_bytes made;
    ASSERT_EQ(tinctor::fresh_name(base, 255, made), tinctor::step_result::done);
    const std::string name(made.text(), made.size());
    if (names.insert(name).second) std::ofstream(folder_ / name, std::ios::binary) << "";
  }
  const fs::path out = folder_ / "out.raw";
  for (const way& w : ways) {
    SCOPED_TRACE(w.name);
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
    tinctor::destination_store store;
    tinctor::sys::plan_fault(w.fault);
    ASSERT_EQ(store.open(out.string().c_str()), tinctor::store_result::done);
    tinctor::sys::clear_fault();
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("new"), 3));
    EXPECT_EQ(store.commit(), tinctor::store_result::done);
    EXPECT_EQ(read_file(out), "new");
    std::set<std::string> now;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      now.insert(entry.path().filename().string());
      if (entry.path() != out) {
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
      }
    }
    EXPECT_TRUE(now == names) << "names made or removed: " << now.size() << " for " << names.size();
  }
}

#if defined(_WIN32)
// The temporary on Windows has a name beside the destination: nobody else can open it while it
// is written, and it is gone however the store ends: with its handle while its deletion mark
// holds, by name where the mark could not be set.
TEST_F(Store, NamedTemporaryIsPrivateAndGoesWithTheStore) {
  struct ending {
    const char* name;
    bool mark_refused;  // SetFileInformationByHandle fails the deletion mark
    bool commit;
    const char* after;
  };
  const ending endings[] = {
      {"Replaced", false, true, "new"},
      {"Abandoned", false, false, "old"},
      {"ReplacedWithoutTheMark", true, true, "new"},
      {"AbandonedWithoutTheMark", true, false, "old"},
  };
  const fs::path out = folder_ / "out.raw";
  for (const ending& e : endings) {
    SCOPED_TRACE(e.name);
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
    tinctor::destination_store store;
    if (e.mark_refused) {
      tinctor::sys::plan_fault({tinctor::sys::call::SetFileInformationByHandle, 1, ERROR_NOT_SUPPORTED, 1});
    }
    ASSERT_EQ(store.open(out.string().c_str()), tinctor::store_result::done);
    EXPECT_EQ(tinctor::sys::fault_met(), e.mark_refused);
    tinctor::sys::clear_fault();
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("new"), 3));
    const std::vector<fs::path> named = temporaries();
    EXPECT_EQ(named.size(), 1u);
    for (const fs::path& temporary : named) {
      const HANDLE other = CreateFileW(temporary.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      const DWORD error = GetLastError();
      if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
      EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "another program could open it while written";
      // A file marked for deletion answers as one pending deletion.
      EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
    }
    end(store, e.commit);
    EXPECT_EQ(read_file(out), e.after);
    EXPECT_EQ(entries(), 1u) << "the temporary was left behind";
  }
}
#else
// Where the system offers no unnamed file, the temporary has a name beside the destination:
// private while it is written, gone however the store ends, and the replacement still gets the
// old file's mode, or a new file what a plain create gives.
TEST_F(Store, NamedTemporaryWhereNoUnnamedFileCanBeHad) {
  // Put back however the test ends, so that no later test runs under this mask.
  struct creation_mask {
    mode_t saved = umask(022);
    ~creation_mask() { umask(saved); }
  } const mask;
  struct ending {
    const char* name;
    bool existing;
    bool commit;
    const char* after;
    mode_t mode;
  };
  const ending endings[] = {
      {"Replaced", true, true, "new", 0604},
      {"Created", false, true, "new", 0644},
      {"Abandoned", true, false, "old", 0604},
  };
  const fs::path out = folder_ / "out.raw";
  std::set<std::string> names_seen;
  for (const ending& e : endings) {
    SCOPED_TRACE(e.name);
    std::error_code ignored;
    fs::remove(out, ignored);
    if (e.existing) {
      std::ofstream(out, std::ios::binary) << "old";
      ASSERT_EQ(chmod(out.c_str(), 0604), 0);
    }
    tinctor::destination_store store;
    // The folder is the first file opened, the unnamed temporary the second.
    tinctor::sys::plan_fault({tinctor::sys::call::open, 2, EOPNOTSUPP, 1});
    ASSERT_EQ(store.open(out.c_str()), tinctor::store_result::done);
    EXPECT_TRUE(tinctor::sys::fault_met());
    tinctor::sys::clear_fault();
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("new"), 3));
    const std::vector<fs::path> named = temporaries();
    EXPECT_EQ(named.size(), 1u);
    for (const fs::path& temporary : named) {
      // Drawn at random: a name another user made in advance blocks no run.
      EXPECT_TRUE(names_seen.insert(temporary.filename().string()).second)
          << "the same fresh name as an earlier run of this process";
      struct stat s {};
      ASSERT_EQ(stat(temporary.c_str(), &s), 0);
      EXPECT_EQ(s.st_mode & 07777, 0600u) << "readable by others while written";
    }
    end(store, e.commit);
    EXPECT_EQ(read_file(out), e.after);
    struct stat s {};
    EXPECT_EQ(stat(out.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, e.mode);
    EXPECT_EQ(entries(), 1u) << "the temporary was left behind";
  }
}

#if !defined(_WIN32)
// The reason the system gave for the failing call is kept by the store as a value: neither the
// store's own clean-up after the failure (a close that fails too) nor a call its caller makes
// afterwards changes it. A folder, refused by a decision, has a folder's reason.
TEST_F(Store, KeepsTheReasonOfTheFailingCall) {
  using tinctor::sys::call;
  struct reason_case {
    const char* name;
    const char* path;  // below the test's folder
    std::vector<tinctor::sys::fault> at_commit;
    tinctor::store_result expected;
    int error;
  };
  const reason_case cases[] = {
      {"MissingFolder", "no/such/out.raw", {}, tinctor::store_result::cannot_open, ENOENT},
      {"Folder", ".", {}, tinctor::store_result::cannot_open, EISDIR},
      {"FolderByItsName", "sub", {}, tinctor::store_result::cannot_open, EISDIR},
      // The unnamed temporary's close, after the failed rename, fails as well.
      {"FailedRenameThenAFailedClose", "out.raw", {{call::renameat, 1, EIO, 1}, {call::close, 2, ENOSPC, 1u << 30}},
       tinctor::store_result::write_failed, EIO},
      {"FailedWrite", "out.raw", {{call::write, 1, EDQUOT, 1}, {call::close, 1, EIO, 1u << 30}},
       tinctor::store_result::write_failed, EDQUOT},
      // Written in place (the rename refused), its room refused, then its close failing.
      {"FailedInPlaceRoomThenAFailedClose", "out.raw",
       {{call::renameat, 1, EPERM, 1}, {call::fallocate, 1, ENOSPC, 1}, {call::close, 2, EIO, 1u << 30}},
       tinctor::store_result::write_failed, ENOSPC},
  };
  ASSERT_TRUE(fs::create_directory(folder_ / "sub"));
  for (const reason_case& c : cases) {
    SCOPED_TRACE(c.name);
    tinctor::destination_store store;
    tinctor::store_result r = store.open((folder_ / c.path).string().c_str());
    if (r == tinctor::store_result::done) {
      if (!c.at_commit.empty()) tinctor::sys::plan_faults(c.at_commit.data(), c.at_commit.size());
      if (!store.write(reinterpret_cast<const unsigned char*>("new"), 3)) r = store.failure();
      const tinctor::store_result committed = store.commit();
      if (r == tinctor::store_result::done) r = committed;
      EXPECT_TRUE(tinctor::sys::fault_met());
      tinctor::sys::clear_fault();
    }
    errno = EPERM;  // a call of the caller's after the store's step
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(store.error().code, c.error) << std::strerror(store.error().code);
    EXPECT_EQ(read_file(folder_ / "out.raw"), "old");
  }
}

// A file-size limit below the new content refuses an in-place write before the old content is
// touched, with the system's reason for a file too large.
TEST_F(Store, InPlaceWriteOverTheFileSizeLimitSaysTheFileIsTooLarge) {
  tinctor::destination_store store;
  ASSERT_EQ(store.open((folder_ / "out.raw").string().c_str()), tinctor::store_result::done);
  ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("first-second"), 12));
  rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4;
  void (*const previous)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  tinctor::sys::plan_fault({tinctor::sys::call::renameat, 1, EPERM, 1});
  const tinctor::store_result r = store.commit();
  const bool met = tinctor::sys::fault_met();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  EXPECT_TRUE(met);
  EXPECT_EQ(r, tinctor::store_result::write_failed);
  EXPECT_EQ(store.error().code, EFBIG) << std::strerror(store.error().code);
  EXPECT_EQ(read_file(folder_ / "out.raw"), "old");
}

TEST_F(Store, SourceKeepsTheReasonOfTheFailingCall) {
  ASSERT_TRUE(fs::create_directory(folder_ / "sub"));
  struct reason_case {
    const char* name;
    const char* path;
    tinctor::source_result opened;
    int error;
  };
  const reason_case cases[] = {
      {"Missing", "missing.raw", tinctor::source_result::not_found, ENOENT},
      {"Folder", "sub", tinctor::source_result::is_folder, EISDIR},
  };
  for (const reason_case& c : cases) {
    SCOPED_TRACE(c.name);
    tinctor::source_file source;
    std::int64_t length = 0;
    EXPECT_EQ(source.open((folder_ / c.path).string().c_str(), length), c.opened);
    errno = EPERM;
    EXPECT_EQ(source.error().code, c.error) << std::strerror(source.error().code);
  }
  // A read that fails, and one that finds the file ended early: no reason from the system.
  tinctor::source_file source;
  std::int64_t length = 0;
  ASSERT_EQ(source.open((folder_ / "out.raw").string().c_str(), length), tinctor::source_result::done);
  unsigned char bytes[8];
  tinctor::sys::plan_fault({tinctor::sys::call::read, 1, EIO, 1});
  EXPECT_FALSE(source.read(bytes, 2));
  tinctor::sys::clear_fault();
  EXPECT_EQ(source.error().code, EIO);
  EXPECT_FALSE(source.read(bytes, 8));
  EXPECT_EQ(source.error().code, 0) << std::strerror(source.error().code);
}
#endif

#if defined(__linux__)
// A file bind-mounted over the destination's name cannot be renamed over: it is known for a
// mount point before any fresh name is made, and written in place, so that no name is left
// even where none could be removed (every unlinkat refused), with or without unnamed files,
// and where the system does not tell mount points (then by its device, here a tmpfs's).
TEST_F(Store, MountPointDestinationIsWrittenInPlaceWithNoFreshName) {
  using tinctor::sys::call;
  struct way {
    const char* name;
    tinctor::sys::fault fault;
  };
  const way ways[] = {
      {"UnnamedFiles", {}},
      {"NoUnnamedFiles", {call::open, 2, EOPNOTSUPP, 1}},
      {"MountPointsNotTold", {call::statx, 1, ENOSYS, 1}},
  };
  const fs::path elsewhere = folder_ / "elsewhere";
  const fs::path out = folder_ / "out.raw";
  ASSERT_TRUE(fs::create_directory(elsewhere));
  // Undone on every way out, the bind before the file system under it.
  struct mounts {
    std::vector<fs::path> made;
    ~mounts() {
      for (auto it = made.rbegin(); it != made.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    }
  } mounted;
  if (mount("tinctor-test", elsewhere.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs (needs root): " << std::strerror(errno);
  }
  mounted.made.push_back(elsewhere);
  std::ofstream(elsewhere / "texels.raw", std::ios::binary) << "old";
  std::ofstream(out, std::ios::binary) << "";
  if (mount((elsewhere / "texels.raw").c_str(), out.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file: " << std::strerror(errno);
  }
  mounted.made.push_back(out);
  for (const way& w : ways) {
    SCOPED_TRACE(w.name);
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
    tinctor::destination_store store;
    const tinctor::sys::fault planned[] = {w.fault, {call::unlinkat, 1, EPERM, 1u << 30}};
    tinctor::sys::plan_faults(planned, 2);
    ASSERT_EQ(store.open(out.string().c_str()), tinctor::store_result::done);
    ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>("first-second"), 12));
    EXPECT_EQ(store.commit(), tinctor::store_result::done);
    const std::uint32_t links = tinctor::sys::uses(call::linkat);
    tinctor::sys::clear_fault();
    EXPECT_EQ(links, 0u) << "a fresh name was made for a mount point";
    EXPECT_EQ(read_file(out), "first-second");
    EXPECT_EQ(read_file(elsewhere / "texels.raw"), "first-second") << "not written in place";
    EXPECT_EQ(entries(), 2u) << "something was left in the folder";
  }
}
#endif

#if defined(__linux__)
// Whether /proc/locks shows someone waiting for a whole-file lock on the file `inode`.
bool lock_awaited(std::uint64_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string on_inode = ":" + std::to_string(inode) + " ";
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(on_inode) != std::string::npos) return true;
  }
  return false;
}

// A run written in place that waited for the lock while another run made the file longer:
// the file ends up holding this run's content alone, with no tail of the other's.
TEST_F(Store, InPlaceWriteThatWaitedForTheLockLeavesNoTail) {
  const fs::path out = folder_ / "out.raw";
  const fs::path other = folder_ / "other.raw";
  std::ofstream(out, std::ios::binary | std::ios::trunc) << "ten bytes!";
  fs::create_hard_link(out, other);
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see the wait in";
  const int holder = open(out.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0) << std::strerror(errno);
  ASSERT_EQ(flock(holder, LOCK_EX), 0) << std::strerror(errno);
  const std::string content = "twenty bytes of new.";
  tinctor::destination_store store;
  ASSERT_EQ(store.open(out.string().c_str()), tinctor::store_result::done);
  ASSERT_TRUE(store.write(reinterpret_cast<const unsigned char*>(content.data()), content.size()));
  // Only the committing thread uses the store and its seam until it is joined.
  tinctor::store_result r = tinctor::store_result::write_failed;
  std::thread run([&] { r = store.commit(); });
  bool waited = false;
  for (int i = 0; i < 20000 && !(waited = lock_awaited(file_id(out))); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string longer(100, 's');
  const bool grown = pwrite(holder, longer.data(), longer.size(), 0) == static_cast<ssize_t>(longer.size());
  flock(holder, LOCK_UN);
  close(holder);
  run.join();
  ASSERT_TRUE(waited) << "the run never waited for the lock";
  ASSERT_TRUE(grown);
  EXPECT_EQ(r, tinctor::store_result::done);
  EXPECT_EQ(read_file(out), content);
  EXPECT_EQ(read_file(other), content);
}
#endif

// Descriptors 0, 1 and 2 are open after the start of a run, so no file the run opens takes
// one of them (and with it whatever the runtime writes to standard error); and no name opens
// what the run put there, so /dev/stdin or /proc/self/fd/2 is refused as a plain open would
// refuse it, not read from or written to a placeholder.
TEST(BeginRun, ClosedStandardDescriptorsGetAPlaceholderThatNoNameOpens) {
  for (const int standard : {0, 2}) {
    SCOPED_TRACE(standard);
    const int saved = dup(standard);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(close(standard), 0);
    tinctor::begin_run();
    struct stat now {};
    const bool open_again = fstat(standard, &now) == 0;
    const std::string by_name = "/proc/self/fd/" + std::to_string(standard);
    const int reopened = open(by_name.c_str(), O_RDWR);
    const int reopen_error = errno;
    if (reopened >= 0) close(reopened);
    dup2(saved, standard);
    close(saved);
    ASSERT_TRUE(open_again);
#if defined(__linux__)
    EXPECT_LT(reopened, 0) << "the placeholder opens again by name";
    EXPECT_EQ(reopen_error, ENXIO);
#else
    (void)reopen_error;
#endif
  }
}
#endif

}  // namespace

#if defined(_WIN32)
// A destination refused by a decision of the store's has the reason the system would have
// given: a read-only file an open's for writing, a folder a folder's.
TEST_F(Store, RefusedDestinationKeepsTheReasonOnWindows) {
  ASSERT_TRUE(fs::create_directory(folder_ / "sub"));
  const std::wstring out = (folder_ / "out.raw").wstring();
  ASSERT_NE(SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_READONLY), 0u);
  struct reason_case {
    const char* name;
    const char* path;
    int code;
    bool windows;
  };
  const reason_case cases[] = {
      {"ReadOnly", "out.raw", ERROR_ACCESS_DENIED, true},
      {"Folder", "sub", EISDIR, false},
  };
  for (const reason_case& c : cases) {
    SCOPED_TRACE(c.name);
    tinctor::destination_store store;
    EXPECT_EQ(store.open((folder_ / c.path).string().c_str()), tinctor::store_result::cannot_open);
    errno = EPERM;  // calls of the caller's after the store's step
    SetLastError(ERROR_GEN_FAILURE);
    EXPECT_EQ(store.error().code, c.code);
    EXPECT_EQ(store.error().windows, c.windows);
  }
  SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file(folder_ / "out.raw"), "old");
}
#endif

#if defined(_WIN32)
#include "store/windows/wide_path.hpp"

namespace {

// Names between the UTF-8 the programs hold and the UTF-16 the system takes: every character,
// and a lone surrogate (which Windows takes in a name), both ways unchanged.
struct spelling {
  const char* name;
  std::string bytes;
  std::wstring units;
};

TEST(WidePath, EveryNameGoesBothWaysUnchanged) {
  const std::vector<spelling> rows = {
      {"Ascii", "sub\\a.raw", L"sub\\a.raw"},
      {"TwoBytes", "\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9"},
      {"ThreeBytes", "\xe6\xbc\xa2\xef\xbd\x81\xe2\x88\x95", L"\u6f22\uff41\u2215"},
      {"FourBytes", "\xf0\x9f\x98\x80", std::wstring{wchar_t(0xd83d), wchar_t(0xde00)}},
      {"Largest", "\xf4\x8f\xbf\xbf", std::wstring{wchar_t(0xdbff), wchar_t(0xdfff)}},
      {"LoneHighSurrogate", "a\xed\xa0\x80.raw", std::wstring{L'a', wchar_t(0xd800), L'.', L'r', L'a', L'w'}},
      {"LoneLowSurrogate", "\xed\xb0\x80", std::wstring{wchar_t(0xdc00)}},
      {"LowBeforeHigh", "\xed\xb0\x80\xed\xa0\x80", std::wstring{wchar_t(0xdc00), wchar_t(0xd800)}},
  };
  for (const spelling& row : rows) {
    SCOPED_TRACE(row.name);
    tinctor::windows::wide_path path;
    ASSERT_EQ(path.make(row.bytes.data(), row.bytes.size()), tinctor::step_result::done);
    EXPECT_EQ(std::wstring(path.text()), row.units);
    std::string back(tinctor::windows::encode_units(row.units.data(), row.units.size(), nullptr), '\0');
    tinctor::windows::encode_units(row.units.data(), row.units.size(), back.data());
    EXPECT_EQ(back, row.bytes);
  }
}

// Bytes that are not UTF-8 name no file: above all the overlong forms a lenient decoder would
// take for a separator or a dot, and a pair in two halves, another spelling of one name.
TEST(WidePath, BytesThatAreNotUtf8AreRefused) {
  const std::vector<std::pair<const char*, std::string>> rows = {
      {"OverlongSlash", "sub\xc0\xaf..\xc0\xaf" "escaped.raw"},
      {"OverlongBackslash", "sub\xc1\x9c" "a.raw"},
      {"OverlongDot", "\xe0\x80\xae\xe0\x80\xae"},
      {"OverlongFourBytes", "\xf0\x80\x80\xaf"},
      {"BeyondTheLast", "\xf4\x90\x80\x80"},
      {"CutShort", "a\xe6\xbc"},
      {"LoneContinuation", "a\x80"},
      {"NoSuchLead", "\xff.raw"},
      {"CodePage932", "\x95\x5c.raw"},
      {"PairInTwoHalves", "\xed\xa0\xbd\xed\xb8\x80"},
  };
  for (const auto& [name, bytes] : rows) {
    SCOPED_TRACE(name);
    tinctor::windows::wide_path path;
    EXPECT_EQ(path.make(bytes.data(), bytes.size()), tinctor::step_result::failed);
  }
  // The same bytes as the name in a folder.
  tinctor::windows::wide_path path;
  EXPECT_EQ(path.make("sub\\", 4, "\xc0\xaf", 2), tinctor::step_result::failed);
}

}  // namespace
#endif

#if defined(_WIN32)
namespace {

// The arguments as the command line holds them; where they cannot be had there are none, so
// that no name half made is ever used.
TEST(TypedArguments, AreTheCommandLineOrNone) {
  int count = 0;
  char** values = nullptr;
  ASSERT_TRUE(tinctor::typed_arguments(count, values));
  ASSERT_EQ(count, __argc);
  for (int i = 0; i < count; ++i) EXPECT_STREQ(values[i], __argv[i]) << i;  // ASCII here
  EXPECT_EQ(values[count], nullptr);
  for (const tinctor::sys::call which : {tinctor::sys::call::CommandLineToArgvW, tinctor::sys::call::allocate}) {
    SCOPED_TRACE(tinctor::sys::call_name(which));
    tinctor::sys::plan_fault(tinctor::sys::fault{which, 1, ERROR_NOT_ENOUGH_MEMORY, 1});
    count = 7;
    EXPECT_FALSE(tinctor::typed_arguments(count, values));
    tinctor::sys::clear_fault();
    EXPECT_EQ(count, 0);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values[0], nullptr);
  }
}

// A console is given the characters themselves, whatever its code page: here one (437) that
// has none of them, where the bytes of UTF-8 would show as other characters. A screen buffer of
// its own, so that a console the tests run in is left as it was.
TEST(ConsoleOutput, NamesReachAConsoleAsTheirCharacters) {
  const auto screen = [] {
    return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
  };
  HANDLE console = screen();
  if (console == INVALID_HANDLE_VALUE && AllocConsole()) console = screen();
  DWORD mode = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    GTEST_SKIP() << "no console works here (wine without a terminal)";
  }
  const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
  const UINT code_page = GetConsoleOutputCP();
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  SetConsoleOutputCP(437);
  const std::string text = "\xd0\xb6\xd1\x91 \xe6\xbc\xa2\xef\xbd\x81\n";  // жё 漢ａ
  const bool written = tinctor::write_standard_output(text.data(), text.size());
  wchar_t shown[6] = {};
  DWORD got = 0;
  const bool read = ReadConsoleOutputCharacterW(console, shown, 5, COORD{0, 0}, &got) != 0;
  SetConsoleOutputCP(code_page);
  SetStdHandle(STD_OUTPUT_HANDLE, before);
  CloseHandle(console);
  EXPECT_TRUE(written);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::wstring(shown, got), std::wstring(L"\u0436\u0451 \u6f22\uff41"));
}

}  // namespace
#endif
