#include "search/transposition.h"

#include <cstring>

#include "platform/large_memory.h"
#include "search/inputs.h"
#include "eval/pawns.h"
#include "board/keys.h"
#include "search/search_state.h"

HashBucket* hashTable = nullptr;
uint32_t hashMask = 0;
uint8_t searchAge = 0;

namespace {
constexpr int MIN_FALLBACK_LEVEL = 15;  // 2^14 buckets

// A stored score rebuilt for this ply, or NO_SCORE when the entry proves nothing for the
// window and depth.
int entryScore(const HashEntry& entry, int ply, int depth, int alpha, int beta) {
  if (entry.depth < depth && entry.mateDistance == 0) return -NO_SCORE;
  int s = entry.score;
  if (entry.mateDistance != 0) {
    s = entry.score < 0 ? entry.mateDistance + ply - MATE_SCORE : MATE_SCORE - entry.mateDistance - ply;
    if (entry.depth < depth) {
      // A mate found by a shallower search still proves the bound it stands for.
      if (s < 0 && s <= alpha && entry.bound != BOUND_LOWER) return s;
      if (s > 0 && s >= beta && entry.bound != BOUND_UPPER) return s;
      return -NO_SCORE;
    }
  }
  if (entry.bound == BOUND_EXACT) return s;
  if (entry.bound == BOUND_LOWER && s >= beta) return s;
  if (entry.bound == BOUND_UPPER && s <= alpha) return s;
  return -NO_SCORE;
}

// The entry's move when it is trustworthy enough to be searched first.
bool entryMove(const HashEntry& entry, int side, int depth, int alpha, int beta, int alphaRaised, Move& hashMove) {
  int score = entry.score;
  if (entry.depth < depth - 2 && entry.mateDistance == 0) return false;
  if (entry.bound == BOUND_UPPER && side == WHITE && alpha < score - 80) return false;
  if (entry.bound == BOUND_LOWER && side == BLACK && beta > score + 80) return false;
  if (entry.bound != BOUND_EXACT && (alpha == beta - 1 || alphaRaised)) {
    if (entry.bound == BOUND_LOWER && !(side == BLACK || score + 150 >= beta)) return false;
    if (entry.bound == BOUND_UPPER && !(side == WHITE || score - 150 <= alpha)) return false;
  }
  hashMove = entry.move;
  return true;
}
}  // namespace

uint32_t hashBucketCount() { return hashTable == nullptr ? 0 : hashMask + 1; }

void clearHashTable() {
  if (hashTable != nullptr) std::memset(static_cast<void*>(hashTable), 0, sizeof(HashBucket) * (hashMask + 1));
  clearPawnTable();
}

void allocateHashTable(int level) {
  if (level < 1) level = 1;
  if (level > 24) level = 24;
  uint32_t buckets = 1u << (level - 1);
  releaseLargeBlock(hashTable);
  hashTable = static_cast<HashBucket*>(allocateLargeBlock(sizeof(HashBucket) * buckets));
  if (hashTable == nullptr && level - 1 > MIN_FALLBACK_LEVEL) {
    buckets = 1u << 14;
    hashTable = static_cast<HashBucket*>(allocateLargeBlock(sizeof(HashBucket) * buckets));
  }
  // Without any table the probe finds nothing and the store keeps nothing.
  hashMask = hashTable == nullptr ? 0 : buckets - 1;
  if (hashTable != nullptr) clearHashTable();
}

void setHashSize(int megabytes) {
  if (megabytes < 3) return;
  // The largest power of two of 24-byte buckets that fits, at most 2^23.
  long bytes = static_cast<long>(megabytes) * 1024 * 1024;
  int k = 0;
  while (k < 23 && (static_cast<long>(sizeof(HashBucket)) << (k + 1)) <= bytes) ++k;
  allocateHashTable(k + 1);
}

void probeHashEntries(HashBucket* bucket, int ply, int depth, int alpha, int beta, int alphaRaised, int& score,
                      Move& hashMove) {
  const Position& position = searchState.position;
  uint32_t lock = position.lockKey;
  int side = position.sideToMove;
  HashEntry& first = bucket->entry[0];
  HashEntry& second = bucket->entry[1];
  if (first.lock == lock) {
    if (ply > 1) {
      int s = entryScore(first, ply, depth, alpha, beta);
      if (s != -NO_SCORE) {
        first.age = searchAge;
        score = s;
        return;
      }
      if (second.lock == lock) {
        s = entryScore(second, ply, depth, alpha, beta);
        if (s != -NO_SCORE) {
          score = s;
          return;
        }
      }
    }
    entryMove(first, side, depth, alpha, beta, alphaRaised, hashMove);
  } else if (second.lock == lock) {
    if (ply > 1) {
      int s = entryScore(second, ply, depth, alpha, beta);
      if (s != -NO_SCORE) score = s;
    }
    entryMove(second, side, depth, alpha, beta, alphaRaised, hashMove);
  }
}

bool lookupPonderEntry(const Position& game, HashEntry& entryCopy) {
  if (hashTable == nullptr) return false;
  Position position = game;
  position.indexKey = computeIndexKey(position);
  position.lockKey = computeLockKey(position);
  const HashBucket& bucket = hashTable[hashIndexKey(position) & hashMask];
  if (bucket.entry[0].lock == position.lockKey) {
    entryCopy = bucket.entry[0];
    return true;
  }
  entryCopy = bucket.entry[1];
  return bucket.entry[1].lock == position.lockKey;
}
