#pragma once
// The transposition table: 2^k buckets of two 12-byte entries, addressed by the
// position's hashIndexKey and confirmed by its lockKey. Scores are stored from White's
// point of view; mate scores are stored as a distance from the storing node so that they
// read back correctly from any ply.

#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"
#include "search/search_state.h"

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
// The probe of a bucket in which at least one entry carries the position's lock.
void probeHashEntries(HashBucket* bucket, int ply, int depth, int alpha, int beta, int alphaRaised, int& score,
                      Move& hashMove);
inline void probeHash(HashBucket* bucket, int ply, int depth, int alpha, int beta, int alphaRaised, int& score,
                      Move& hashMove) {
  if (bucket == nullptr) return;
  // Most probes find neither entry, and that answer needs no call.
  uint32_t lock = searchState.position.lockKey;
  if (bucket->entry[0].lock != lock && bucket->entry[1].lock != lock) return;
  probeHashEntries(bucket, ply, depth, alpha, beta, alphaRaised, score, hashMove);
}

// Mate scores beyond this are stored as a distance from the storing node.
constexpr int MATE_LIMIT = 9900;
inline void writeEntry(HashEntry& entry, int score, Move move, int alpha, int beta, int ply, int depth) {
  entry.lock = searchState.position.lockKey;
  entry.score = static_cast<int16_t>(score);
  entry.move = static_cast<uint16_t>(move & 0xFFFF);
  entry.age = searchAge;
  entry.depth = static_cast<int8_t>(depth);
  entry.bound = score <= alpha ? BOUND_UPPER : (score < beta ? BOUND_EXACT : BOUND_LOWER);
  int magnitude = score < 0 ? -score : score;
  entry.mateDistance = magnitude > MATE_LIMIT ? static_cast<uint8_t>((MATE_SCORE - magnitude - ply) & 0xFF) : 0;
}

inline void storeHash(HashBucket* bucket, int score, Move move, int alpha, int beta, int ply, int depth) {
  if (bucket == nullptr) return;
  const Position& position = searchState.position;
  // Positions at the fifty-move limit are drawn whatever was searched below them.
  if (position.ply - position.lastIrreversible >= 100) return;
  HashEntry& first = bucket->entry[0];
  if (depth < first.depth && first.age == searchAge)
    writeEntry(bucket->entry[1], score, move, alpha, beta, ply, depth);
  else
    writeEntry(first, score, move, alpha, beta, ply, depth);
}

// Copies the entry of the game position; true when it belongs to that position. The
// position's own keys are not trusted: they are computed here.
bool lookupPonderEntry(const Position& game, HashEntry& entryCopy);
