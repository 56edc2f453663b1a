#include "tool/byte_buffer.hpp"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tinctor {

namespace {

#if defined(__linux__)
// Whole-file buffers are touched once each, so most of a large run would go to first-touch
// page faults: one per 4 KiB page, or one per 2 MiB huge page in a region aligned to them.
constexpr std::size_t huge_page = std::size_t{2} << 20;
#endif

}  // namespace

bool byte_buffer::obtain(std::size_t size) {
  release();
  if (size == 0) return false;
#if defined(__linux__)
  if (size >= huge_page) {
    const std::size_t mapped = (size + 2 * huge_page - 1) / huge_page * huge_page;
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      const auto address = reinterpret_cast<std::uintptr_t>(base);
      const std::uintptr_t aligned = (address + huge_page - 1) / huge_page * huge_page;
      // A system without transparent huge pages refuses; small pages then serve as well.
      madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
      mapping_ = base;
      mapping_size_ = mapped;
      data_ = reinterpret_cast<unsigned char*>(aligned);
      return true;
    }
  }
#endif
  data_ = static_cast<unsigned char*>(std::malloc(size));
  if (data_ == nullptr) return false;
  return true;
}

void byte_buffer::release() {
#if defined(__linux__)
  if (mapping_ != nullptr) {
    munmap(mapping_, mapping_size_);
    mapping_ = nullptr;
    mapping_size_ = 0;
    data_ = nullptr;
  }
#endif
  std::free(data_);
  data_ = nullptr;
}

}  // namespace tinctor
