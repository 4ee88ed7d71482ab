// Memory for the large tables: blocks that start on a cache line, and on a 2 MiB boundary with
// transparent huge pages asked for where the system has them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform.h"

namespace {

constexpr uint64_t kCacheLine = 64;
constexpr uint64_t kHugePage = uint64_t(2) << 20;

}  // namespace

void* AllocateTableMemory(uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  // A block of a huge page or more is given whole huge pages, so the advice covers only its own
  // memory and the last page can be a huge one too.
  const bool huge = bytes >= kHugePage;
  const uint64_t alignment = huge ? kHugePage : kCacheLine;
  // No object may pass PTRDIFF_MAX bytes: such sizes are refused here, before the rounding could
  // wrap them to a small block.
  if (bytes > uint64_t(PTRDIFF_MAX) - alignment) return nullptr;
  const uint64_t rounded = (bytes + alignment - 1) & ~(alignment - 1);
  void* block = nullptr;
  if (posix_memalign(&block, size_t(alignment), size_t(rounded)) != 0) return nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: without huge pages the block is used as it is.
  if (huge) madvise(block, size_t(rounded), MADV_HUGEPAGE);
#endif
  return block;
}
