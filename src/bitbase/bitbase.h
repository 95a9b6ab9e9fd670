#pragma once
// Endgame bitbases: six precomputed bit tables that say whether small pawn endings are
// won or drawn (KPK, KPKP, KPKQ, KPPKP, KPKR, KPPK). They are read from files in the
// working directory at start-up and are read-only afterwards, so any thread may probe
// them. A table whose file is missing or damaged stays empty and every probe skips it.

#include <cstdint>
#include <string>
#include <vector>

#include "board/position.h"

// One table. The full bit array of `size` bytes is cut into blocks of `blockSize` bytes;
// identical blocks are stored once and `blockIndex` maps every block of the full array
// to its stored copy in `blocks`.
struct Bitbase {
  int32_t size = 0;                  // bytes of the full bit array; valid bits are 0 .. 8 * size - 1
  int32_t blockSize = 0;             // bytes per block, a power of two
  int32_t blockCount = 0;            // distinct blocks stored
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

// The six files, in load order, with the size of each one's full bit array.
struct BitbaseFile {
  const char* fileName;
  int32_t size;
  Bitbase Bitbases::*table;
};
constexpr int BITBASE_FILE_COUNT = 6;
extern const BitbaseFile BITBASE_FILES[BITBASE_FILE_COUNT];

// Reads a table from the bytes of its file: the header (the full array's size, the
// number of stored blocks, the block size; little-endian 32-bit), the 16-bit block index
// and the stored blocks. False, with the record left empty and the reason in problem,
// when the bytes are not such a table: cut short (truncated), an impossible header, a
// length other than the header announces, an index entry past the stored blocks, a
// stored block no entry uses, or (expectedSize not 0) an array of another size.
bool readBitbaseBytes(const uint8_t* bytes, size_t length, int32_t expectedSize, Bitbase& bitbase,
                      std::string& problem);

// Reads one table file. Returns 1 when the file was read, 0 when it cannot be opened or
// does not hold a well-formed table (of expectedSize bytes, when that is not 0); on 0
// the record is left empty and, for a file that is there but refused, problem says why.
int loadBitbase(const char* fileName, Bitbase& bitbase, int32_t expectedSize = 0, std::string* problem = nullptr);

// Loads the six files from the working directory; each one is optional. A file that is
// there but refused is named on the error output, one line each, and the engine plays
// without that table.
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
