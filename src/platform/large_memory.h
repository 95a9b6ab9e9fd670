#pragma once
// Memory for a large table that is read at random (the transposition table). On Linux
// the block is aligned to 2 MB and the kernel is asked to back it with huge pages, so a
// random probe needs far fewer address translations; elsewhere, or when that is refused,
// it is ordinary memory. Release it with releaseLargeBlock.

#include <cstddef>

// nullptr when the memory cannot be had. The contents are undefined.
void* allocateLargeBlock(std::size_t bytes);
void releaseLargeBlock(void* block);
