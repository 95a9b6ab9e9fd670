#pragma once
// Endgame bitbases: six precomputed bit tables that say whether small pawn endings are
// won or drawn (KPK, KPKP, KPKQ, KPPKP, KPKR, KPPK). They are read from files in the
// working directory at start-up and are read-only afterwards, so any thread may probe
// them. A table whose file is missing or damaged stays empty and every probe skips it.

#include <cstdint>
#include <vector>

#include "board/position.h"

// One table. The full bit array of `size` bytes is cut into blocks of `blockSize` bytes;
// identical blocks are stored once and `blockIndex` maps every block of the full array
// to its stored copy in `blocks`.
struct Bitbase {
  int32_t size = 0;        // bytes of the full bit array; valid bits are 0 .. 8 * size - 1
  int32_t blockSize = 0;   // bytes per block, a power of two
  int32_t blockCount = 0;  // distinct blocks stored
  std::vector<uint16_t> blockIndex;  // size / blockSize entries
  std::vector<uint8_t> blocks;       // blockCount * blockSize bytes; empty when not loaded
};

// The six tables, in the order their files are loaded.
struct Bitbases {
  Bitbase kpk;    // "KPK.egb"
  Bitbase kpkp;   // "KPKP.egb"
  Bitbase kpkq;   // "KPKQ.egb"
  Bitbase kppkp;  // "KPPKP.egb"
  Bitbase kpkr;   // "KPKR.egb"
  Bitbase kppk;   // "KPPK.egb"
};
extern Bitbases bitbases;

enum BitbaseBit : int { BIT_OUT_OF_RANGE = -1, BIT_CLEAR = 0, BIT_SET = 1 };

inline bool bitbaseLoaded(const Bitbase& bitbase) { return !bitbase.blocks.empty(); }

// Reads one table file. Returns 1 when the file was read, 0 when it cannot be opened or
// does not hold a well-formed table; on 0 the record is left empty.
int loadBitbase(const char* fileName, Bitbase& bitbase);

// Loads the six files from the working directory; each one is optional.
void loadBitbases();

// Bit n of the full array, or BIT_OUT_OF_RANGE when n < 0 or n >= 8 * size (always the
// case for a table that is not loaded).
BitbaseBit bitbaseBit(const Bitbase& bitbase, int64_t n);

// Kings and pawns only. When a table covers the position it sets or changes `score`
// (centipawns, White's point of view) and returns true; otherwise `score` is unchanged
// and the caller goes on with its own pawn-ending rules. wk and bk are the kings' cells.
bool probePawnEnding(const Position& position, int& score, int wk, int bk);

// A lone pawn against a lone rook or queen (the pawn side has no piece, the other side no
// pawn). Returns true when the position is one of these and that table is loaded; the
// score is then changed or, where the table has no bit for the position, left alone.
bool probePieceAgainstPawn(const Position& position, int& score, int wk, int bk);
