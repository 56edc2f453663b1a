// Each POSIX wrapper of the seam called directly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "fault_sweep/sweep.hpp"
#include "store/posix/system_calls.hpp"

namespace {

using namespace sweep;

// Each wrapper called directly on real files, once interrupted: all but close retry and then
// succeed, and a real error is passed on at once, without a retry.
class Wrappers : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tinctor-wrappers-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr) << std::strerror(errno);
    root_ = made;
    folder_ = ::open(made, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder_, 0);
    ASSERT_TRUE(write_file(root_ / "file", "abcdef", 0644));
    file_ = ::open((root_ / "file").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(file_, 0);
    ASSERT_EQ(::symlink("file", (root_ / "link").c_str()), 0);
  }
  void TearDown() override {
    sys::clear_fault();
    if (file_ >= 0) ::close(file_);
    if (folder_ >= 0) ::close(folder_);
    std::error_code e;
    if (!root_.empty()) fs::remove_all(root_, e);
  }

  struct row {
    call which;
    // Readies what the call needs with plain system calls, which the plan does not see.
    std::function<void()> ready;
    std::function<long()> attempt;
    bool must_succeed;
  };

  std::vector<row> rows() {
    char* buffer = buffer_;
    struct stat* status = &status_;
    const int f = file_;
    const int d = folder_;
    const fs::path root = root_;
    const auto make = [root](const char* name) { write_file(root / name, "x", 0644); };
    const auto remove = [root](const char* name) {
      std::error_code e;
      fs::remove(root / name, e);
    };
    bool xattrs = false;
#if defined(__linux__)
    xattrs = ::fsetxattr(f, "user.tinctor-probe", "1", 1, 0) == 0;
#endif
    const auto set_attribute = [f] {
#if defined(__linux__)
      ::fsetxattr(f, "user.tinctor", "v", 1, 0);
#else
      (void)f;
#endif
    };
#if defined(__linux__)
    const bool linux_system = true;
#else
    const bool linux_system = false;
#endif
    return {
        {call::open, [] {}, [d] {
           const int opened = sys::open_at(d, "file", O_RDONLY | O_CLOEXEC);
           if (opened >= 0) ::close(opened);
           return static_cast<long>(opened);
         }, true},
        {call::read, [f] { ::lseek(f, 0, SEEK_SET); },
         [f, buffer] { return static_cast<long>(sys::read(f, buffer, 3)); }, true},
        {call::pread, [] {}, [f, buffer] { return static_cast<long>(sys::pread(f, buffer, 3, 1)); },
         true},
        {call::write, [] {}, [f] { return static_cast<long>(sys::write(f, "xyz", 3)); }, true},
        {call::pwrite, [] {}, [f] { return static_cast<long>(sys::pwrite(f, "xyz", 3, 2)); }, true},
        {call::lseek, [] {}, [f] { return static_cast<long>(sys::lseek(f, 0, SEEK_SET)); }, true},
        {call::fstat, [] {}, [f, status] { return static_cast<long>(sys::fstat(f, status)); }, true},
        {call::fstatat, [] {},
         [d, status] {
           return static_cast<long>(sys::fstat_at(d, "link", status, AT_SYMLINK_NOFOLLOW));
         }, true},
        {call::statx, [] {},
         [d] {
           std::uint64_t flags = 0;
           std::uint64_t known = 0;
           return static_cast<long>(sys::attribute_flags(d, "", &flags, &known));
         }, linux_system},
        {call::faccessat, [] {},
         [d] { return static_cast<long>(sys::access_at(d, "file", R_OK, AT_EACCESS)); }, true},
        {call::readlinkat, [] {},
         [d, buffer] { return static_cast<long>(sys::readlink_at(d, "link", buffer, sizeof buffer_)); },
         true},
        {call::renameat, [make] { make("from"); },
         [d] { return static_cast<long>(sys::rename_at(d, "from", d, "to")); }, true},
        {call::linkat, [remove] { remove("second"); },
         [d] { return static_cast<long>(sys::link_at(d, "file", d, "second", 0)); }, true},
        {call::unlinkat, [make] { make("doomed"); },
         [d] { return static_cast<long>(sys::unlink_at(d, "doomed", 0)); }, true},
        {call::fchmod, [] {}, [f] { return static_cast<long>(sys::fchmod(f, 0600)); }, true},
        {call::fchown, [] {},
         [f] { return static_cast<long>(sys::fchown(f, ::geteuid(), ::getegid())); }, true},
        {call::fgetxattr, set_attribute,
         [f, buffer] {
           return static_cast<long>(sys::fgetxattr(f, "user.tinctor", buffer, sizeof buffer_));
         },
         xattrs},
        {call::fsetxattr, [] {},
         [f] { return static_cast<long>(sys::fsetxattr(f, "user.tinctor", "w", 1, 0)); }, xattrs},
        {call::fremovexattr, set_attribute,
         [f] { return static_cast<long>(sys::fremovexattr(f, "user.tinctor")); }, xattrs},
        {call::flock, [] {},
         [f] {
           const int locked = sys::flock(f, LOCK_EX);
           ::flock(f, LOCK_UN);
           return static_cast<long>(locked);
         }, true},
        {call::fallocate, [] {}, [f] { return static_cast<long>(sys::fallocate(f, 0, 0, 4096)); },
         linux_system},
        {call::ftruncate, [] {}, [f] { return static_cast<long>(sys::ftruncate(f, 2)); }, true},
        {call::fcntl, [] {}, [f] { return static_cast<long>(sys::fcntl(f, F_GETFL)); }, true},
        {call::fpathconf, [] {}, [d] { return sys::fpathconf(d, _PC_NAME_MAX); }, true},
        {call::fstatfs, [] {},
         [d] {
           long type = 0;
           return static_cast<long>(sys::file_system_type(d, &type));
         }, true},
        {call::lgetxattr, set_attribute,
         [root, buffer] {
           return static_cast<long>(
               sys::lgetxattr((root / "file").c_str(), "user.tinctor", buffer, sizeof buffer_));
         }, xattrs},
        {call::sigaction, [] {},
         [] {
           struct sigaction previous {};
           return static_cast<long>(sys::sigaction(SIGUSR1, nullptr, &previous));
         }, true},
        {call::sigprocmask, [] {},
         [] {
           sigset_t previous;
           return static_cast<long>(sys::sigprocmask(SIG_BLOCK, nullptr, &previous));
         }, true},
        // One line break in the test's own output each time.
        {call::output, [] {}, [] { return static_cast<long>(sys::output("\n", 1)); }, true},
        {call::eventfd, [] {},
         [] {
           const int placeholder = sys::unopenable_placeholder();
           if (placeholder >= 0) ::close(placeholder);
           return static_cast<long>(placeholder);
         }, linux_system},
        {call::getrandom, [] {},
         [buffer] { return static_cast<long>(sys::random_bytes(buffer, 16)); }, true},
        {call::flistxattr, set_attribute,
         [f, buffer] { return static_cast<long>(sys::flistxattr(f, buffer, sizeof buffer_)); }, xattrs},
        {call::llistxattr, set_attribute,
         [root, buffer] {
           return static_cast<long>(sys::llistxattr((root / "file").c_str(), buffer, sizeof buffer_));
         }, xattrs},
    };
  }

  fs::path root_;
  int folder_ = -1;
  int file_ = -1;
  char buffer_[64] = {};
  struct stat status_ {};
};

TEST_F(Wrappers, EveryCallButCloseRetriesAnInterruptionAndPassesOnOtherErrors) {
  std::vector<row> table = rows();
  std::set<call> covered = {call::close, call::allocate};
  for (const row& r : table) {
    covered.insert(r.which);
    SCOPED_TRACE(sys::call_name(r.which));

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, EINTR, 1});
    errno = 0;
    const long interrupted = r.attempt();
    const int interrupted_error = errno;
    const std::uint32_t interrupted_uses = sys::uses(r.which);
    const bool interrupted_met = sys::fault_met();
    sys::clear_fault();
    EXPECT_TRUE(interrupted_met);
    EXPECT_EQ(interrupted_uses, 2u) << "an interruption was not tried again exactly once";
    if (r.must_succeed) {
      EXPECT_GE(interrupted, 0) << "failed after the interruption: " << std::strerror(interrupted_error);
    } else if (interrupted < 0) {
      EXPECT_NE(interrupted_error, EINTR) << "the interruption reached the caller";
    }

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, EIO, 1});
    errno = 0;
    const long failed = r.attempt();
    const int failed_error = errno;
    const std::uint32_t failed_uses = sys::uses(r.which);
    sys::clear_fault();
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(failed_error, EIO) << "the planned error was not passed on";
    EXPECT_EQ(failed_uses, 1u) << "a real error was tried again";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    EXPECT_TRUE(covered.count(call_at(i)) == 1)
        << sys::call_name(call_at(i)) << " has a wrapper that this test does not try";
  }
}

TEST_F(Wrappers, CloseIsNotRetriedAndReleasesTheDescriptor) {
  const int descriptor = ::open((root_ / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  sys::plan_fault(sys::fault{call::close, 1, EINTR, 1});
  const int closed = sys::close(descriptor);
  const int error = errno;
  const std::uint32_t uses = sys::uses(call::close);
  sys::clear_fault();
  EXPECT_EQ(closed, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(uses, 1u) << "close was tried again after an interruption";
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1) << "the descriptor is still open";
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
