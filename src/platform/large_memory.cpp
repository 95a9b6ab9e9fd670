#include "platform/large_memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Below one huge page the alignment would only waste memory.
  if (bytes >= HUGE_PAGE) {
    std::size_t rounded = (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    if (void* block = std::aligned_alloc(HUGE_PAGE, rounded)) {
      // Only advice: a kernel without huge pages leaves the block as it is.
      madvise(block, rounded, MADV_HUGEPAGE);
      return block;
    }
  }
#endif
  return std::malloc(bytes);
}

void releaseLargeBlock(void* block) { std::free(block); }
