#pragma once
// Zobrist keys. Two independent 32-bit keys identify a position: indexKey chooses the
// table bucket, lockKey confirms it. The random numbers come from the classic generator
// seeded with 33731, so they are the same in every run (the book file stores keys).

#include <cstdint>

#include "board/position.h"

extern uint32_t indexRandoms[2048];
extern uint32_t lockRandoms[2048];
extern uint32_t whitePawnRandoms[128];
extern uint32_t blackPawnRandoms[128];

constexpr uint32_t HASH_SEED = 33731;

void initHashRandoms();
uint32_t computeIndexKey(const Position& position);
uint32_t computeLockKey(const Position& position);
// indexKey combined with the castling rights and en-passant cell: the bucket address
// and the value kept in the repetition history.
inline uint32_t hashIndexKey(const Position& position) {
  return position.indexKey ^ indexRandoms[position.whiteCastle + 8 * position.blackCastle] ^
         indexRandoms[position.epSquare];
}
// After makeMove: brings both keys up to date from the changed cells; returns indexKey.
uint32_t updateKeys(Position& position, uint32_t oldContents, uint32_t changedCells);
// Makes or takes back a null move: the other side is to move, the en-passant cell is
// disabled (its high bit set, which also changes hashIndexKey) and both keys change.
// The same call does both.
void toggleNullMove(Position& position);
