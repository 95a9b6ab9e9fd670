#include "search/transposition.h"

#include <cstring>

#include "board/keys.h"
#include "platform/large_memory.h"

namespace {
constexpr int MIN_FALLBACK_LEVEL = 15;  // 2^14 buckets
constexpr int MAX_LEVEL = 31;           // 2^30 buckets, 24 GB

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

HashBucket* allocateBuckets(uint32_t buckets) {
  return static_cast<HashBucket*>(allocateLargeBlock(sizeof(HashBucket) * static_cast<std::size_t>(buckets)));
}
}  // namespace

uint32_t hashBucketCount(const HashTable& table) { return table.buckets == nullptr ? 0 : table.mask + 1; }

int hashFullPerMille(const HashTable& table) {
  uint32_t buckets = hashBucketCount(table) < 1000 ? hashBucketCount(table) : 1000;
  if (buckets == 0) return 0;
  uint32_t used = 0;
  for (uint32_t b = 0; b < buckets; ++b)
    for (const HashSlot& slot : table.buckets[b].entry) {
      HashEntry entry = readSlot(slot);
      if (entry.age == table.age && (entry.lock | entry.move) != 0) ++used;
    }
  return static_cast<int>(used * 500 / buckets);
}

void clearHashTable(HashTable& table) {
  if (table.buckets != nullptr)
    std::memset(static_cast<void*>(table.buckets), 0, sizeof(HashBucket) * (static_cast<std::size_t>(table.mask) + 1));
}

void freeHashTable(HashTable& table) {
  releaseLargeBlock(table.buckets);
  table.buckets = nullptr;
  table.mask = 0;
}

void allocateHashTable(HashTable& table, int level) {
  if (level < 1) level = 1;
  if (level > MAX_LEVEL) level = MAX_LEVEL;
  uint32_t buckets = 1u << (level - 1);
  releaseLargeBlock(table.buckets);
  table.buckets = allocateBuckets(buckets);
  if (table.buckets == nullptr && level - 1 > MIN_FALLBACK_LEVEL) {
    buckets = 1u << 14;
    table.buckets = allocateBuckets(buckets);
  }
  // Without any table the probe finds nothing and the store keeps nothing.
  table.mask = table.buckets == nullptr ? 0 : buckets - 1;
  clearHashTable(table);
}

bool setHashSize(HashTable& table, int megabytes) {
  if (megabytes < MIN_HASH_MEGABYTES) return true;
  // The largest power of two of 24-byte buckets that fits.
  long long bytes = static_cast<long long>(megabytes) * 1024 * 1024;
  int k = 0;
  while (k + 1 < MAX_LEVEL && (static_cast<long long>(sizeof(HashBucket)) << (k + 1)) <= bytes) ++k;
  uint32_t oldBuckets = hashBucketCount(table);
  uint32_t buckets = 1u << k;
  if (buckets == oldBuckets) {
    clearHashTable(table);
    return true;
  }
  // The old table goes first, so that its memory can serve the new one; when the new
  // size cannot be had, a table of the old size is made again.
  releaseLargeBlock(table.buckets);
  table.buckets = allocateBuckets(buckets);
  bool made = table.buckets != nullptr;
  if (!made && oldBuckets != 0) {
    buckets = oldBuckets;
    table.buckets = allocateBuckets(buckets);
  }
  if (table.buckets == nullptr) {
    buckets = 1u << 14;
    table.buckets = allocateBuckets(buckets);
  }
  table.mask = table.buckets == nullptr ? 0 : buckets - 1;
  clearHashTable(table);
  return made;
}

void probeHashEntries(HashBucket* bucket, const HashEntry (&entries)[2], uint32_t lock, int side, int ply, int depth,
                      int alpha, int beta, int alphaRaised, uint8_t age, int& score, Move& hashMove) {
  const HashEntry& first = entries[0];
  const HashEntry& second = entries[1];
  if (first.lock == lock) {
    if (ply > 1) {
      int s = entryScore(first, ply, depth, alpha, beta);
      if (s != -NO_SCORE) {
        // The entry proved useful in this search: it is kept as this search's own.
        writeSlot(bucket->entry[0], lock, packData(first.score, first.move),
                  packInfo(age, first.mateDistance, first.depth, first.bound));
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

bool lookupPonderEntry(const HashTable& table, const Position& game, HashEntry& entryCopy) {
  if (table.buckets == nullptr) return false;
  Position position = game;
  position.indexKey = computeIndexKey(position);
  position.lockKey = computeLockKey(position);
  const HashBucket& bucket = table.buckets[hashIndexKey(position) & table.mask];
  HashEntry first = readSlot(bucket.entry[0]);
  if (first.lock == position.lockKey) {
    entryCopy = first;
    return true;
  }
  entryCopy = readSlot(bucket.entry[1]);
  return entryCopy.lock == position.lockKey;
}
