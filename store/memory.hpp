// Memory from the heap through the seam, so that a lack of it is a value and a test can make it
// happen: what the programs take beside the store's own objects (the importer's decoder).
#ifndef TINCTOR_STORE_MEMORY_HPP
#define TINCTOR_STORE_MEMORY_HPP

#include <cstddef>

namespace tinctor::sys {

// Memory from the heap, or nullptr (errno ENOMEM) when it cannot be had; released by release().
void* allocate(std::size_t size);
void release(void* block);

}  // namespace tinctor::sys

#endif
