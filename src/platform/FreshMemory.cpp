#include "platform/FreshMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace FreshMemory {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14
#endif

// Below this the single faults cost less than asking.
constexpr std::size_t kWorthAsking = std::size_t(1) << 20;
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kBigPage = std::uintptr_t(2) << 20;

} // namespace

void prepare(const void* data, std::size_t bytes)
{
    if (!data || bytes < kWorthAsking)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + bytes;
    // Only whole pages inside the block: its neighbours belong to others.
    const std::uintptr_t bigBegin = (begin + kBigPage - 1) & ~(kBigPage - 1);
    const std::uintptr_t bigEnd = end & ~(kBigPage - 1);
    const bool big = bigBegin < bigEnd;
    if (big)
        ::madvise(reinterpret_cast<void*>(bigBegin), bigEnd - bigBegin, MADV_HUGEPAGE);
    const std::uintptr_t pageBegin = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t pageEnd = end & ~(kPage - 1);
    if (pageBegin < pageEnd)
        ::madvise(reinterpret_cast<void*>(pageBegin), pageEnd - pageBegin, MADV_POPULATE_WRITE);
    // The big pages stay; the wish does not. The block may lie in the C library's heap,
    // which gives it to small allocations once it is freed: pages made big there later
    // would hold megabytes for a few bytes.
    if (big)
        ::madvise(reinterpret_cast<void*>(bigBegin), bigEnd - bigBegin, MADV_NOHUGEPAGE);
}

} // namespace FreshMemory
