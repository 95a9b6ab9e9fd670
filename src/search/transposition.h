#pragma once
// The transposition table: 2^k buckets of two 12-byte entries, addressed by the
// position's hashIndexKey and confirmed by its lockKey. Scores are stored from White's
// point of view; mate scores are stored as a distance from the storing node so that they
// read back correctly from any ply.
//
// Every search thread probes and stores in the same table without a lock. An entry is
// three 32-bit words, each read and written whole (atomically, so a reader never sees
// half a word); the first word holds the lock key mixed with the other two. An entry
// whose words were written by two threads at once, or read while another thread was
// writing it, does not mix back to the lock of any position and is simply not found.
// A move taken from the table is only ever searched when the move generator of the
// position produced it too.

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"
#include "search/scores.h"

constexpr uint8_t BOUND_EXACT = 0;
constexpr uint8_t BOUND_UPPER = 1;  // the true value is at most score
constexpr uint8_t BOUND_LOWER = 2;  // the true value is at least score

// An entry as the probe and the store see it.
struct HashEntry {
  uint32_t lock;
  int16_t score;
  uint16_t move;
  uint8_t age;
  uint8_t mateDistance;
  int8_t depth;
  uint8_t bound;
};

// An entry as the table keeps it: check = lock ^ data ^ info, data = score and move,
// info = age, mate distance, depth and bound.
struct HashSlot {
  uint32_t check;
  uint32_t data;
  uint32_t info;
};
static_assert(sizeof(HashSlot) == 12);

struct HashBucket {
  HashSlot entry[2];
};
static_assert(sizeof(HashBucket) == 24);

// One engine's table, shared by its search threads. It is allocated, resized and cleared
// only while no search runs; the age is changed only by the main search thread before it
// starts its helpers. Every search thread works with a copy of this handle, taken as the
// search starts (the buckets themselves are shared).
struct HashTable {
  HashBucket* buckets = nullptr;  // nullptr when no table could be allocated
  uint32_t mask = 0;
  uint8_t age = 0;  // the search that wrote an entry, for replacement and the fill count
};

// The table's size when nothing else is asked for, and the largest that may be asked for.
constexpr int DEFAULT_HASH_MEGABYTES = 24;
constexpr int MIN_HASH_MEGABYTES = 2;
constexpr int MAX_HASH_MEGABYTES = 32768;

// The table resized for a size in megabytes (below MIN_HASH_MEGABYTES nothing changes). False when the
// memory could not be had; the old table is then kept.
bool setHashSize(HashTable& table, int megabytes);
// Allocates 2^(level - 1) buckets, falling back once to 2^14; clears the table.
void allocateHashTable(HashTable& table, int level);
// Zeroes every bucket.
void clearHashTable(HashTable& table);
// Gives the table's memory back; the table is then empty.
void freeHashTable(HashTable& table);
// Number of buckets of the table (0 without a table).
uint32_t hashBucketCount(const HashTable& table);
// How full the table is with this search's results, per mille: the entries of its first
// thousand buckets that the current search wrote or used.
int hashFullPerMille(const HashTable& table);

// Whole-word access to an entry's words: plain loads and stores on this machine, but
// never torn, and the thread checker knows them for what they are.
inline uint32_t loadWord(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}
inline void storeWord(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}

inline uint32_t packData(int score, Move move) {
  return static_cast<uint16_t>(score) | static_cast<uint32_t>(move & 0xFFFF) << 16;
}
inline uint32_t packInfo(uint8_t age, uint8_t mateDistance, int8_t depth, uint8_t bound) {
  return age | static_cast<uint32_t>(mateDistance) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(depth)) << 16 |
         static_cast<uint32_t>(bound) << 24;
}
inline HashEntry unpackEntry(uint32_t lock, uint32_t data, uint32_t info) {
  return HashEntry{lock,
                   static_cast<int16_t>(data & 0xFFFF),
                   static_cast<uint16_t>(data >> 16),
                   static_cast<uint8_t>(info),
                   static_cast<uint8_t>(info >> 8),
                   static_cast<int8_t>(info >> 16),
                   static_cast<uint8_t>(info >> 24)};
}
// The entry in a slot, read word by word (for the probe, the ponder move and the tests).
inline HashEntry readSlot(const HashSlot& slot) {
  uint32_t check = loadWord(slot.check), data = loadWord(slot.data), info = loadWord(slot.info);
  return unpackEntry(check ^ data ^ info, data, info);
}
inline void writeSlot(HashSlot& slot, uint32_t lock, uint32_t data, uint32_t info) {
  storeWord(slot.data, data);
  storeWord(slot.info, info);
  storeWord(slot.check, lock ^ data ^ info);
}

// The bucket of a position (nullptr without a table).
inline HashBucket* bucketOf(const HashTable& table, uint32_t hashIndex) {
  return table.buckets == nullptr ? nullptr : &table.buckets[hashIndex & table.mask];
}

// Starts loading the bucket of a position into the cache without waiting for it: issued
// as soon as a child's key is known, the memory wait overlaps the work done before the
// probe. A bucket is 24 bytes, so one in four straddles two cache lines: the second line
// is asked for too (for the others it is the same line again).
inline void prefetchBucket(const HashTable& table, uint32_t hashIndex) {
  if (table.buckets == nullptr) return;
  const HashBucket* bucket = &table.buckets[hashIndex & table.mask];
  __builtin_prefetch(bucket);
  __builtin_prefetch(reinterpret_cast<const char*>(bucket) + sizeof(HashBucket) - 1);
}

// Looks up the position whose lock key is lock and whose side to move is side. ply is
// the probing node's ply; depth the remaining depth of the probed position. Sets score
// when an entry proves a value for the window (else leaves it), hashMove when an entry
// offers a move. age is the search's own (an entry that proves useful is kept as its
// own). The probe of a bucket in which at least one entry carries the lock:
void probeHashEntries(HashBucket* bucket, const HashEntry (&entries)[2], uint32_t lock, int side, int ply, int depth,
                      int alpha, int beta, int alphaRaised, uint8_t age, int& score, Move& hashMove);
inline void probeHash(HashBucket* bucket, const Position& position, int ply, int depth, int alpha, int beta,
                      int alphaRaised, uint8_t age, int& score, Move& hashMove) {
  if (bucket == nullptr) return;
  // Most probes find neither entry, and that answer needs no call.
  uint32_t lock = position.lockKey;
  const HashEntry entries[2] = {readSlot(bucket->entry[0]), readSlot(bucket->entry[1])};
  if (entries[0].lock != lock && entries[1].lock != lock) return;
  probeHashEntries(bucket, entries, lock, position.sideToMove, ply, depth, alpha, beta, alphaRaised, age, score,
                   hashMove);
}

inline void writeEntry(HashSlot& slot, uint32_t lock, int score, Move move, int alpha, int beta, int ply, int depth,
                       uint8_t age) {
  uint8_t bound = score <= alpha ? BOUND_UPPER : (score < beta ? BOUND_EXACT : BOUND_LOWER);
  int magnitude = score < 0 ? -score : score;
  uint8_t mateDistance = magnitude > MATE_LIMIT ? static_cast<uint8_t>((MATE_SCORE - magnitude - ply) & 0xFF) : 0;
  writeSlot(slot, lock, packData(score, move), packInfo(age, mateDistance, static_cast<int8_t>(depth), bound));
}

// Stores a search result for position: entry 0 keeps the deepest result of the current
// search (of age age), entry 1 takes everything else.
inline void storeHash(HashBucket* bucket, const Position& position, int score, Move move, int alpha, int beta, int ply,
                      int depth, uint8_t age) {
  if (bucket == nullptr) return;
  // Positions at the fifty-move limit are drawn whatever was searched below them.
  if (fiftyMovesReached(position)) return;
  HashEntry first = readSlot(bucket->entry[0]);
  if (depth < first.depth && first.age == age)
    writeEntry(bucket->entry[1], position.lockKey, score, move, alpha, beta, ply, depth, age);
  else
    writeEntry(bucket->entry[0], position.lockKey, score, move, alpha, beta, ply, depth, age);
}

// Copies the entry of the position; true when it belongs to that position. The position's
// own keys are not trusted: they are computed here.
bool lookupPonderEntry(const HashTable& table, const Position& position, HashEntry& entryCopy);
