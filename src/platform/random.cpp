/*
 * Steps one shared 32-bit state by multiply-and-add, returning its bits 16 to 30.
 */
#include "platform/random.h"

#include <cstdint>

namespace {
uint32_t randomState = 1;
}

void seedRandom(unsigned seed) { randomState = seed; }

int nextRandom() {
  randomState = randomState * 214013u + 2531011u;
  return static_cast<int>((randomState >> 16) & 0x7FFF);
}
