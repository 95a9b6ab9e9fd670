#pragma once
// The six bitbase files built from solved endgames: each bit number is turned back into
// the position it stands for (the attacker is White, moving up the board), the position
// is valued from its solved endgame, and the bit gets the meaning the probes expect:
//   KPK, KPPK, KPPKP: set when the side with the pawns does not win (a draw);
//   KPKP: set when the side seen as attacker wins;
//   KPKQ, KPKR: set when the side with the piece does not win.
// Bit numbers that no position uses (men on one square, a pawn on its last rank) hold 0;
// a position where the side not to move stands in check counts as won for the side to
// move, which could take the king.

#include <cstdint>
#include <string>
#include <vector>

#include "retrograde/safe_write.h"

enum BitbaseTable : int { TABLE_KPK, TABLE_KPKP, TABLE_KPKQ, TABLE_KPPKP, TABLE_KPKR, TABLE_KPPK, TABLE_COUNT };

struct BitbaseTableInfo {
  const char* id;        // "kpk"
  const char* fileName;  // "KPK.egb"
  int64_t bits;          // bits of the full array
  const char* endgame;   // the endgame solved for it
};
const BitbaseTableInfo& bitbaseTableInfo(BitbaseTable table);

// Solves what the table needs (for KPPKP the five-man blocked-pawn endgames) and returns
// the full bit array.
std::vector<uint8_t> buildBitArray(BitbaseTable table);

// The bit the table should hold at bit number n, from the solved endgames.
int expectedBit(BitbaseTable table, int64_t n);

// The file bytes of a bit array, cut into the block size that makes the file smallest.
std::vector<uint8_t> packBitbase(const std::vector<uint8_t>& bitArray, int32_t& chosenBlockSize);

// Command-line mode: korvane bitbases [--out DIR] [--only kpk,kpkp,...] [--verify]
int runBitbaseCommand(int argc, char** argv);
