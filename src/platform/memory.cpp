#include "platform/memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
constexpr std::size_t HUGE_PAGE = 2 * 1024 * 1024;
}

void* allocateLargeTable(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  if (rounded < bytes) return nullptr;
  void* table = std::aligned_alloc(HUGE_PAGE, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only advice: without transparent huge pages the table simply stays on small pages.
  if (table != nullptr) madvise(table, rounded, MADV_HUGEPAGE);
#endif
  return table;
}

void freeLargeTable(void* table) { std::free(table); }
