// Each Windows wrapper of the seam called directly.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cwchar>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fault_sweep/sweep.hpp"
#include "store/windows/system_calls.hpp"
#include "support/files.hpp"

namespace {

using namespace sweep;

std::string read_file(const fs::path& path) { return support::read_file(path.string()); }

// Each Windows wrapper called directly on real files: a planned error fails the call once, is
// the last error the caller sees and is not tried again; a partial transfer moves half and is
// a success; without a plan the call does what the system does.
class Wrappers : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tinctor-wrappers-" + std::to_string(GetCurrentProcessId()));
    std::error_code e;
    fs::remove_all(root_, e);
    ASSERT_TRUE(fs::create_directories(root_));
    ASSERT_TRUE(write_file(root_ / "file", "abcdef", 0644));
    file_ = CreateFileW((root_ / "file").c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    sys::clear_fault();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    std::error_code e;
    fs::remove_all(root_, e);
  }

  struct row {
    call which;
    std::function<void()> ready;  // with plain Win32 calls, which the plan does not see
    std::function<bool()> attempt;
  };

  std::vector<row> rows() {
    const HANDLE f = file_;
    const fs::path root = root_;
    const auto path = [root](const char* name) { return (root / name).wstring(); };
    const auto make = [root](const char* name) { write_file(root / name, "x", 0644); };
    const auto rewind = [f] { SetFilePointer(f, 0, nullptr, FILE_BEGIN); };
    return {
        {call::CommandLineToArgvW, [] {}, [] {
           int count = 0;
           wchar_t** const split = sys::command_line_arguments(L"tool \"a b\" c", &count);
           if (split == nullptr) return false;
           const bool right = count == 3 && std::wcscmp(split[1], L"a b") == 0;
           sys::free_arguments(split);
           return right;
         }},
        {call::CreateFileW, [] {}, [path] {
           const HANDLE h = sys::create_file(path("file").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
           if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
           return h != INVALID_HANDLE_VALUE;
         }},
        {call::CloseHandle, [] {}, [path] {
           const HANDLE h = CreateFileW(path("file").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
           const bool closed = sys::close_handle(h);
           const DWORD error = GetLastError();
           // Gone whatever the close answered, as a failing POSIX close's descriptor is.
           DWORD flags = 0;
           EXPECT_FALSE(GetHandleInformation(h, &flags)) << "the handle is still open";
           SetLastError(error);
           return closed;
         }},
        {call::ReadFile, rewind, [f] {
           char data[4];
           DWORD got = 0;
           return sys::read_file(f, data, 4, &got, nullptr) && got == 4;
         }},
        {call::WriteFile, rewind, [f] {
           DWORD written = 0;
           return sys::write_file(f, "wxyz", 4, &written) && written == 4;
         }},
        {call::output, rewind, [f] {
           DWORD written = 0;
           return sys::write_message(f, "wxyz", 4, &written) && written == 4;
         }},
        {call::GetFileType, [] {}, [f] { return sys::file_type(f) == FILE_TYPE_DISK; }},
        {call::GetFileInformationByHandle, [] {}, [f] {
           BY_HANDLE_FILE_INFORMATION information{};
           return sys::file_information(f, &information);
         }},
        {call::GetFileSizeEx, [] {}, [f] {
           LARGE_INTEGER size{};
           return sys::file_size(f, &size) && size.QuadPart == 6;
         }},
        {call::SetFilePointerEx, [] {}, [f] {
           LARGE_INTEGER to{};
           to.QuadPart = 2;
           return sys::set_file_pointer(f, to, nullptr, FILE_BEGIN);
         }},
        {call::SetEndOfFile, [] {}, [f] { return sys::set_end_of_file(f); }},
        {call::SetFileInformationByHandle, [] {}, [path] {
           // The deletion mark, cleared: wine has no room reservation (FileAllocationInfo).
           const HANDLE h = CreateFileW(path("file").c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
           FILE_DISPOSITION_INFO disposition{};
           disposition.DeleteFile = FALSE;
           const bool set = sys::set_file_information(h, FileDispositionInfo, &disposition, sizeof disposition);
           const DWORD error = GetLastError();
           CloseHandle(h);
           SetLastError(error);
           return set;
         }},
        {call::LockFileEx, [] {}, [f] {
           OVERLAPPED whole{};
           const bool locked = sys::lock_file(f, &whole);
           const DWORD error = GetLastError();
           if (locked) UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &whole);
           SetLastError(error);
           return locked;
         }},
        {call::UnlockFileEx, [f] {
           OVERLAPPED whole{};
           LockFileEx(f, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
         }, [f] {
           OVERLAPPED whole{};
           const bool unlocked = sys::unlock_file(f, &whole);
           const DWORD error = GetLastError();
           UnlockFileEx(f, 0, MAXDWORD, MAXDWORD, &whole);
           SetLastError(error);
           return unlocked;
         }},
        {call::ReplaceFileW, [make] { make("replaced"), make("replacement"); }, [path] {
           return sys::replace_file(path("replaced").c_str(), path("replacement").c_str());
         }},
        {call::MoveFileExW, [make] { make("from"); }, [path] {
           return sys::move_file(path("from").c_str(), path("to").c_str(), MOVEFILE_REPLACE_EXISTING);
         }},
        {call::DeleteFileW, [make] { make("doomed"); }, [path] { return sys::delete_file(path("doomed").c_str()); }},
        {call::GetTempPathW, [] {}, [] {
           wchar_t folder[MAX_PATH + 1];
           return sys::temp_path(MAX_PATH + 1, folder) > 0;
         }},
        {call::GetTempFileNameW, [] {}, [path] {
           wchar_t name[MAX_PATH + 1];
           const bool made = sys::temp_file_name(path("").c_str(), L"tin", name) != 0;
           const DWORD error = GetLastError();
           if (made) DeleteFileW(name);
           SetLastError(error);
           return made;
         }},
        {call::GetStdHandle, [] {}, [] {
           const HANDLE h = sys::standard_handle(STD_ERROR_HANDLE);
           return h != INVALID_HANDLE_VALUE;
         }},
        {call::rand_s, [] {}, [] {
           unsigned int value = 0;
           return sys::random_value(&value);
         }},
        {call::signal, [] {}, [] { return sys::signal(SIGINT, SIG_DFL); }},
    };
  }

  fs::path root_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(Wrappers, EveryCallPassesOnItsPlannedErrorOnce) {
  std::set<call> covered = {call::allocate};
  for (const row& r : rows()) {
    covered.insert(r.which);
    SCOPED_TRACE(sys::call_name(r.which));
    r.ready();
    EXPECT_TRUE(r.attempt()) << "failed without a fault: error " << GetLastError();

    r.ready();
    sys::plan_fault(sys::fault{r.which, 1, ERROR_CRC, 1});
    SetLastError(NO_ERROR);
    const bool failed = !r.attempt();
    const DWORD error = GetLastError();
    const std::uint32_t uses = sys::uses(r.which);
    sys::clear_fault();
    EXPECT_TRUE(failed) << "the planned failure did not fail the call";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_CRC)) << "the planned error was not passed on";
    EXPECT_EQ(uses, 1u) << "a failed call was tried again";
  }
  for (std::size_t i = 0; i < call_count; ++i) {
    EXPECT_TRUE(covered.count(call_at(i)) == 1)
        << sys::call_name(call_at(i)) << " has a wrapper that this test does not try";
  }
}

TEST_F(Wrappers, APartialTransferMovesHalfAndSucceeds) {
  for (const call which : {call::ReadFile, call::WriteFile, call::output}) {
    SCOPED_TRACE(sys::call_name(which));
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    sys::plan_fault(sys::fault{which, 1, sys::partial_transfer, 1});
    char data[6] = {'u', 'v', 'w', 'x', 'y', 'z'};
    DWORD moved = 0;
    const bool done = which == call::ReadFile ? sys::read_file(file_, data, 6, &moved, nullptr)
                      : which == call::WriteFile ? sys::write_file(file_, data, 6, &moved)
                                                 : sys::write_message(file_, data, 6, &moved);
    const bool met = sys::fault_met();
    sys::clear_fault();
    EXPECT_TRUE(met);
    EXPECT_TRUE(done);
    EXPECT_EQ(moved, 3u);
    if (which == call::ReadFile) {
      EXPECT_EQ(std::string(data, 3), "abc");
    }
  }
  EXPECT_EQ(read_file(root_ / "file"), "uvwdef") << "the writes did not move their first halves";
}

}  // namespace
