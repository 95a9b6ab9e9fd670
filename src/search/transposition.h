#pragma once
// The transposition table: 2^k buckets of two 12-byte entries, addressed by the
// position's hashIndexKey and confirmed by its lockKey. Scores are stored from White's
// point of view; mate scores are stored as a distance from the storing node so that they
// read back correctly from any ply.

#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"

constexpr uint8_t BOUND_EXACT = 0;
constexpr uint8_t BOUND_UPPER = 1;  // the true value is at most score
constexpr uint8_t BOUND_LOWER = 2;  // the true value is at least score

struct HashEntry {
  uint32_t lock;
  int16_t score;
  uint16_t move;
  uint8_t age;
  uint8_t mateDistance;
  int8_t depth;
  uint8_t bound;
};
static_assert(sizeof(HashEntry) == 12);

struct HashBucket {
  HashEntry entry[2];
};
static_assert(sizeof(HashBucket) == 24);

extern HashBucket* hashTable;  // nullptr when no table could be allocated
extern uint32_t hashMask;
extern uint8_t searchAge;

// The table resized for a size in megabytes (below 3 nothing changes).
void setHashSize(int megabytes);
// Allocates 2^(level - 1) buckets, falling back once to 2^14; clears the table.
void allocateHashTable(int level);
// Zeroes every bucket and the evaluation's pawn cache.
void clearHashTable();
// Number of buckets of the current table (0 without a table).
uint32_t hashBucketCount();

// The bucket of a position (nullptr without a table).
inline HashBucket* bucketOf(uint32_t hashIndex) {
  return hashTable == nullptr ? nullptr : &hashTable[hashIndex & hashMask];
}

// Starts loading the bucket of a position into the cache without waiting for it: issued
// as soon as a child's key is known, the memory wait overlaps the work done before the
// probe. A bucket is 24 bytes, so one in four straddles two cache lines: the second line
// is asked for too (for the others it is the same line again).
inline void prefetchBucket(uint32_t hashIndex) {
  if (hashTable == nullptr) return;
  const HashBucket* bucket = &hashTable[hashIndex & hashMask];
  __builtin_prefetch(bucket);
  __builtin_prefetch(reinterpret_cast<const char*>(bucket) + sizeof(HashBucket) - 1);
}

// Looks up the position on the search board (its lockKey). ply is the probing node's
// ply; depth the remaining depth of the probed position. Sets score when an entry proves
// a value for the window (else leaves it), hashMove when an entry offers a move.
void probeHash(HashBucket* bucket, int ply, int depth, int alpha, int beta, int alphaRaised, int& score,
               Move& hashMove);
void storeHash(HashBucket* bucket, int score, Move move, int alpha, int beta, int ply, int depth);
void writeEntry(HashEntry& entry, int score, Move move, int alpha, int beta, int ply, int depth);

// Copies the entry of the game position; true when it belongs to that position. The
// position's own keys are not trusted: they are computed here.
bool lookupPonderEntry(const Position& game, HashEntry& entryCopy);
