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

// What the buffer is for: the system copies between its page cache and a page-aligned buffer
// several times faster. A plain heap block is aligned to 16 bytes only, so every size, each
// obtained just after a small one so that the heap is not at a fresh page, must still start
// on a page.
TEST(ByteBuffer, StartsOnAPageBoundary) {
  constexpr std::uintptr_t page = 4096;
  for (const std::size_t size : {std::size_t{1}, std::size_t{17}, std::size_t{4095}, std::size_t{4096},
                                 std::size_t{4097}, std::size_t{3} << 17, (std::size_t{1} << 20) + 5}) {
    tinctor::byte_buffer shift;
    ASSERT_TRUE(shift.obtain(size % 61 + 1));
    tinctor::byte_buffer b;
    ASSERT_TRUE(b.obtain(size)) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % page, 0u) << size;
    // Aligned by moving the start, so the whole size must still be there past it.
    std::memset(b.data(), 0x3C, size);
    EXPECT_EQ(b.data()[size - 1], 0x3C) << size;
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
