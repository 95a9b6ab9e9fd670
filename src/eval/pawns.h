#pragma once
// The pawn-structure entry and its cache. Everything here depends only on where the
// pawns stand, so one entry serves every position with the same pawnKey.

#include <cstdint>

#include "board/position.h"

// PawnEntry flags.
constexpr uint16_t BLACK_ALL_A_FILE = 0x0001;  // every Black pawn (maybe none) is on the a-file
constexpr uint16_t BLACK_ALL_H_FILE = 0x0002;
constexpr uint16_t WHITE_ALL_A_FILE = 0x0004;
constexpr uint16_t WHITE_ALL_H_FILE = 0x0008;
constexpr uint16_t WHITE_OUTSIDE = 0x0010;  // a White pawn two files beyond Black's pawns
constexpr uint16_t BLACK_OUTSIDE = 0x0020;
constexpr uint16_t WHITE_FAR_OUTSIDE = 0x0040;  // three files beyond
constexpr uint16_t BLACK_FAR_OUTSIDE = 0x0080;
constexpr uint16_t WHITE_PAWN_ON_SECOND = 0x0100;   // a White pawn on b2..g2
constexpr uint16_t BLACK_PAWN_ON_SEVENTH = 0x0200;  // a Black pawn on b7..g7

struct PawnEntry {
  uint32_t key;
  int16_t structureScore;  // doubled, isolated, backward, islands, passed: White's view
  uint16_t flags;
  int16_t shelterScore[4];  // by king wings: index w + 2b, w/b = 1 when that king is on a-d
  int16_t endgameScore;     // pawn advancement
  uint8_t minFile;          // lowest file 1..8 with a pawn of either colour
  uint8_t maxFile;
  uint8_t whiteFiles;  // bit (file - 1) per file holding a White pawn
  uint8_t blackFiles;
  uint8_t blackWeakFiles;  // files holding a backward or isolated Black pawn
  uint8_t whiteWeakFiles;
  uint8_t whitePassers[4];  // cells of the first four passed pawns, then 0
  uint8_t blackPassers[4];
  int16_t passerScore;  // connected passed pawns, White's view
};

// The cache of pawn-structure entries, indexed by the low bits of the pawn key. Each
// search thread has its own: an entry is too large to be written and read by two
// threads without a lock, and a thread's own cache stays in its own core's caches.
constexpr int PAWN_TABLE_SIZE = 65536;
struct PawnCache {
  PawnEntry entries[PAWN_TABLE_SIZE];
};

inline PawnEntry& pawnCacheSlot(PawnCache& cache, uint32_t pawnKey) {
  return cache.entries[pawnKey & (PAWN_TABLE_SIZE - 1)];
}

// Starts loading the cache slot of a pawn structure without waiting for it. An entry is
// 36 bytes, so half of them straddle two cache lines: both are asked for.
inline void prefetchPawnEntry(const PawnCache& cache, uint32_t pawnKey) {
  const PawnEntry* entry = &cache.entries[pawnKey & (PAWN_TABLE_SIZE - 1)];
  __builtin_prefetch(entry);
  __builtin_prefetch(reinterpret_cast<const char*>(entry) + sizeof(PawnEntry) - 1);
}

// Zeroes every entry; part of clearing the hash tables.
void clearPawnCache(PawnCache& cache);

// Computes the entry for the position's pawns into entry (the evaluation passes the
// entry's slot of its cache, or an entry of its own).
void evaluatePawns(const Position& position, PawnEntry& entry);
