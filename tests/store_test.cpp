// The store on its own, where a test can make the system fail in ways a real disk seldom does.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/file_system.hpp"
#include "store/store_destination.hpp"
#include "store/system_calls.hpp"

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

}  // namespace
