#pragma once
// Memory for the large tables that the search reads at random places. Such a table is
// aligned to 2 MB and, where the system offers it, backed by huge pages: a probe then
// rarely misses the processor's address-translation cache as well as its data cache.

#include <cstddef>

// bytes of uninitialised memory, or nullptr when it cannot be had. Release it with
// freeLargeTable.
void* allocateLargeTable(std::size_t bytes);
void freeLargeTable(void* table);
