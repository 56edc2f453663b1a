#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "store/byte_buffer.hpp"

namespace {

TEST(ByteBuffer, RefusesZeroBytes) {
  tinctor::byte_buffer b;
  EXPECT_FALSE(b.obtain(0));
  EXPECT_EQ(b.data(), nullptr);
}

TEST(ByteBuffer, GivesWritableMemoryOfEverySize) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
                                 std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
    tinctor::byte_buffer b;
    ASSERT_TRUE(b.obtain(size)) << size;
    ASSERT_NE(b.data(), nullptr);
    std::memset(b.data(), 0xA5, size);
    EXPECT_EQ(b.data()[size - 1], 0xA5);
    b.release();
    EXPECT_EQ(b.data(), nullptr);
  }
}

TEST(ByteBuffer, ObtainingAgainReplacesTheOldMemory) {
  tinctor::byte_buffer b;
  ASSERT_TRUE(b.obtain(std::size_t{3} << 20));
  ASSERT_TRUE(b.obtain(16));
  std::memset(b.data(), 1, 16);
  EXPECT_EQ(b.data()[15], 1);
}

}  // namespace
