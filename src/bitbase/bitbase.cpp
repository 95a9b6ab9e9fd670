#include "bitbase/bitbase.h"

Bitbases bitbases;

int loadBitbase(const char*, Bitbase& bitbase) {
  bitbase = Bitbase{};
  return 0;
}

void loadBitbases() {}

BitbaseBit bitbaseBit(const Bitbase&, int64_t) { return BIT_OUT_OF_RANGE; }

bool probePawnEnding(const Position&, int&, int, int) { return false; }

bool probePieceAgainstPawn(const Position&, int&, int, int) { return false; }
