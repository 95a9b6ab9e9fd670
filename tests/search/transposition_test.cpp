// The transposition table: sizing, mate scores across plies, bounds and replacement.

#include "platform/large_memory.h"
#include "search/worker.h"
#include "search_support.h"

namespace {
// Puts a position on the search board, as the search would have it when probing.
HashBucket* onSearchBoard(const char* fen) {
  mainSearch().position = fenPosition(fen);
  return bucketOf(hashIndexKey(mainSearch().position));
}

const char* const KQK = "8/8/8/4k3/8/8/3Q4/4K3 w - - 0 1";
const char* const OTHER = "8/8/8/4k3/8/8/3R4/4K3 w - - 0 1";
}  // namespace

TEST(HashTable, SizeFromMegabytes) {
  initSearchTables();
  struct Case {
    int megabytes;
    uint32_t buckets;
  } cases[] = {{3, 1u << 17}, {5, 1u << 17}, {6, 1u << 18}, {24, 1u << 20}, {47, 1u << 20}, {196, 1u << 23}};
  for (const Case& c : cases) {
    setHashSize(c.megabytes);
    EXPECT_EQ(hashBucketCount(), c.buckets) << c.megabytes << " MB";
  }
  setHashSize(1);
  EXPECT_EQ(hashBucketCount(), 1u << 23) << "a size below the option's 2 MB changes nothing";
  setHashSize(2);
  EXPECT_EQ(hashBucketCount(), 1u << 16) << "the option's smallest size is a table of its own";
  // After a resize the table works: a stored result reads back.
  setHashSize(6);
  HashBucket* bucket = onSearchBoard(KQK);
  storeHash(bucket, mainSearch().position, 250, NO_MOVE, -300, 300, 2, 5);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probeHash(bucket, mainSearch().position, 2, 5, -300, 300, 0, score, move);
  EXPECT_EQ(score, 250);
  allocateHashTable(17);
}

TEST(HashTable, MateScoresAreStoredAsDistancesFromTheStoringNode) {
  clearHashTable();
  HashBucket* bucket = onSearchBoard(KQK);
  storeHash(bucket, mainSearch().position, 9990, NO_MOVE, -9990, 9990, 5, 4);  // a lower bound at beta
  EXPECT_EQ(readSlot(bucket->entry[0]).mateDistance, 4);
  EXPECT_EQ(readSlot(bucket->entry[0]).bound, BOUND_LOWER);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probeHash(bucket, mainSearch().position, 3, 4, -100, 100, 0, score, move);
  EXPECT_EQ(score, 9992);
  // The mated side's score is rebuilt the same way, and a shallower mate still proves
  // its bound.
  clearHashTable();
  storeHash(bucket, mainSearch().position, -9990, NO_MOVE, -100, 100, 5, 2);
  score = -NO_SCORE;
  probeHash(bucket, mainSearch().position, 7, 6, -100, 100, 0, score, move);
  EXPECT_EQ(score, -9988);
}

TEST(HashTable, BoundsDecideWhetherAScoreIsUsable) {
  struct Case {
    const char* name;
    int storedScore, storeAlpha, storeBeta, storeDepth;
    int probeDepth, probeAlpha, probeBeta;
    int expected;
  } cases[] = {
      {"exact, deep enough", 40, -100, 100, 5, 5, -50, 50, 40},
      {"exact, too shallow", 40, -100, 100, 4, 5, -50, 50, -NO_SCORE},
      {"lower bound at or above beta", 120, -100, 100, 5, 5, -50, 110, 120},
      {"lower bound below beta", 120, -100, 100, 5, 5, -50, 130, -NO_SCORE},
      {"upper bound at or below alpha", -120, -100, 100, 5, 3, -110, 50, -120},
      {"upper bound above alpha", -120, -100, 100, 5, 3, -130, 50, -NO_SCORE},
  };
  for (const Case& c : cases) {
    clearHashTable();
    HashBucket* bucket = onSearchBoard(KQK);
    storeHash(bucket, mainSearch().position, c.storedScore, NO_MOVE, c.storeAlpha, c.storeBeta, 2, c.storeDepth);
    int score = -NO_SCORE;
    Move move = NO_MOVE;
    probeHash(bucket, mainSearch().position, 2, c.probeDepth, c.probeAlpha, c.probeBeta, 0, score, move);
    EXPECT_EQ(score, c.expected) << c.name;
  }
}

TEST(HashTable, RootChildrenTakeMovesButNeverScores) {
  clearHashTable();
  HashBucket* bucket = onSearchBoard(KQK);
  Move stored = makeMoveWord(cellAt("d2"), cellAt("d4"), 0, QUEEN_SLOT);
  storeHash(bucket, mainSearch().position, 40, stored, -100, 100, 1, 5);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probeHash(bucket, mainSearch().position, 1, 5, -100, 100, 0, score, move);
  EXPECT_EQ(score, -NO_SCORE);
  EXPECT_TRUE(sameMove(move, stored));
}

TEST(HashTable, ReplacementKeepsTheDeepestResultOfTheSearchInEntryZero) {
  clearHashTable();
  HashBucket* bucket = onSearchBoard(KQK);
  storeHash(bucket, mainSearch().position, 10, NO_MOVE, -100, 100, 2, 8);
  uint32_t deepLock = readSlot(bucket->entry[0]).lock;
  // Another position in the same bucket, shallower, same search: goes to entry 1.
  mainSearch().position = fenPosition(OTHER);
  storeHash(bucket, mainSearch().position, 20, NO_MOVE, -100, 100, 2, 3);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, deepLock);
  EXPECT_EQ(readSlot(bucket->entry[1]).lock, mainSearch().position.lockKey);
  // From a later search the old deep entry may be replaced by anything.
  ++searchAge;
  storeHash(bucket, mainSearch().position, 30, NO_MOVE, -100, 100, 2, 1);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, mainSearch().position.lockKey);
  EXPECT_EQ(readSlot(bucket->entry[0]).score, 30);
}

TEST(HashTable, NothingIsStoredAtTheFiftyMoveLimit) {
  clearHashTable();
  HashBucket* bucket = onSearchBoard(KQK);
  mainSearch().position.ply = 201;
  mainSearch().position.lastIrreversible = 101;
  storeHash(bucket, mainSearch().position, 10, NO_MOVE, -100, 100, 2, 8);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, 0u);
  EXPECT_EQ(readSlot(bucket->entry[1]).lock, 0u);
}

TEST(HashTable, WithoutATableProbesFindNothingAndStoresKeepNothing) {
  initSearchTables();
  // The table is gone, as when no memory could be had for it.
  releaseLargeBlock(hashTable);
  hashTable = nullptr;
  mainSearch().position = fenPosition(KQK);
  HashBucket* bucket = bucketOf(hashIndexKey(mainSearch().position));
  EXPECT_EQ(bucket, nullptr);
  storeHash(bucket, mainSearch().position, 10, NO_MOVE, -100, 100, 2, 8);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probeHash(bucket, mainSearch().position, 2, 1, -100, 100, 0, score, move);
  EXPECT_EQ(score, -NO_SCORE);
  EXPECT_EQ(move, NO_MOVE);
  HashEntry copy;
  EXPECT_FALSE(lookupPonderEntry(mainSearch().position, copy));
  // A whole search still runs (it makes itself a table) and finds the mate.
  SearchOutcome outcome = analyse("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3);
  EXPECT_EQ(outcome.score, 9997);
  EXPECT_NE(hashTable, nullptr);
}

TEST(HashTable, PonderMoveComesFromTheGamePositionsEntry) {
  clearHashTable();
  Position game = fenPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  mainSearch().position = game;
  Move reply = makeMoveWord(cellAt("f1"), cellAt("b5"), 0, FIRST_BISHOP_SLOT + 1);
  storeHash(bucketOf(hashIndexKey(mainSearch().position)), mainSearch().position, 30, reply, -100, 100, 0, 6);
  HashEntry entry;
  ASSERT_TRUE(lookupPonderEntry(game, entry));
  EXPECT_EQ(entry.move, reply & 0xFFFF);
  // The game position's own stored keys are not trusted: the lookup computes them.
  game.indexKey = 0;
  game.lockKey = 0;
  EXPECT_TRUE(lookupPonderEntry(game, entry));
  game.sideToMove = BLACK;
  EXPECT_FALSE(lookupPonderEntry(game, entry));
}
