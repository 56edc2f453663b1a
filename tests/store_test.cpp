// The store on its own, where a test can make the system fail in ways a real disk seldom does.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/store.hpp"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  tinctor::sys::plan_fault({tinctor::sys::call::close, 1, EIO, 1});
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

#if !defined(_WIN32)

ino_t inode_of(const fs::path& p) {
  struct stat s {};
  return stat(p.c_str(), &s) == 0 ? s.st_ino : 0;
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
  };
  const failure_case cases[] = {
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
      {"RefusedModeWritesInPlace", {call::fchmod, 1, EPERM, 1}, true, false, store_result::done, outcome::in_place},
      {"FailedModeKeepsTheOldFile", {call::fchmod, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"FailedCopyCloseKeepsTheOldFile", {call::close, 1, EIO, 1}, true, false, store_result::write_failed, outcome::kept},
      {"UnreadableListKeepsTheOldFile", {call::lgetxattr, 1, EIO, 1}, false, false, store_result::write_failed, outcome::kept},
      {"UnknownFolderFlagsKeepTheOldFile", {call::statx, 1, EIO, 1}, false, false, store_result::write_failed, outcome::kept},
      {"NoMemoryKeepsTheOldFile", {call::allocate, 1, ENOMEM, 1}, false, false, store_result::out_of_memory, outcome::kept},
      {"NoTemporaryKeepsTheOldFile", {call::open, 2, ENOSPC, 1}, false, false, store_result::write_failed, outcome::kept},
      {"InterruptedCreateIsRetried", {call::open, 2, EINTR, 1}, false, false, store_result::done, outcome::replaced},
      {"InterruptedRenameIsRetried", {call::renameat, 1, EINTR, 1}, true, false, store_result::done, outcome::replaced},
  };
  const fs::path out = folder_ / "out.raw";
  const fs::path other = folder_ / "other.raw";
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code e;
    fs::remove(other, e);
    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old";
    if (c.hard_linked) fs::create_hard_link(out, other);
    const ino_t before = inode_of(out);

    store_result r = store_result::done;
    {
      tinctor::destination_store store;
      if (!c.at_commit) tinctor::sys::plan_fault(c.fault);
      r = store.open(out.c_str());
      for (const char* piece : {"first-", "second"}) {
        if (r == store_result::done && !store.write(reinterpret_cast<const unsigned char*>(piece), 6)) {
          r = store.failure();
        }
      }
      if (r == store_result::done) {
        if (c.at_commit) tinctor::sys::plan_fault(c.fault);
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
      EXPECT_NE(inode_of(out), before) << "written in place";
    } else {
      EXPECT_EQ(inode_of(out), before) << "replaced";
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
  // The folder is the first open; the temporary in it the second.
  tinctor::sys::plan_fault({call::open, 2, EACCES, 1});
  EXPECT_EQ(store.open(out.c_str()), tinctor::store_result::cannot_open);
  EXPECT_TRUE(tinctor::sys::fault_met());
  EXPECT_FALSE(store.write(reinterpret_cast<const unsigned char*>("texels"), 6));
  EXPECT_EQ(store.commit(), tinctor::store_result::cannot_open);
  tinctor::sys::clear_fault();
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(entries(), 1u) << "something was made in the folder";
}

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
    std::size_t named = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().find(".tinctor-") == std::string::npos) continue;
      ++named;
      struct stat s {};
      ASSERT_EQ(stat(entry.path().c_str(), &s), 0);
      EXPECT_EQ(s.st_mode & 07777, 0600u) << "readable by others while written";
    }
    EXPECT_EQ(named, 1u);
    if (e.commit) {
      EXPECT_EQ(store.commit(), tinctor::store_result::done);
    } else {
      store.abandon();
    }
    EXPECT_EQ(read_file(out), e.after);
    struct stat s {};
    EXPECT_EQ(stat(out.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, e.mode);
    EXPECT_EQ(entries(), 1u) << "the temporary was left behind";
  }
}

// Descriptors 0, 1 and 2 are open after the start of a run, so no file the run opens takes
// one of them (and with it whatever the runtime writes to standard error).
TEST(BeginRun, ClosedStandardDescriptorsAreOpenedOnTheNullDevice) {
  for (const int standard : {0, 2}) {
    SCOPED_TRACE(standard);
    const int saved = dup(standard);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(close(standard), 0);
    tinctor::begin_run();
    struct stat now {}, null {};
    const bool open_again = fstat(standard, &now) == 0;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    dup2(saved, standard);
    close(saved);
    ASSERT_TRUE(open_again);
    EXPECT_EQ(now.st_rdev, null.st_rdev);
  }
}
#endif

}  // namespace
