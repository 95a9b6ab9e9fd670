// The transposition table: sizing, mate scores across plies, bounds and replacement.

#include "platform/large_memory.h"
#include "search/worker.h"
#include "search_support.h"

namespace {
const char* const KQK = "8/8/8/4k3/8/8/3Q4/4K3 w - - 0 1";
const char* const OTHER = "8/8/8/4k3/8/8/3R4/4K3 w - - 0 1";

// A table of the test's own, and the position the test probes it with (with its keys, as
// the search has them when probing).
class HashTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initSearchTables();
    allocateHashTable(table, TEST_TABLE_LEVEL);
  }
  void TearDown() override { freeHashTable(table); }
  HashBucket* onBoard(const char* fen) {
    position = fenPosition(fen);
    return bucketOf(table, hashIndexKey(position));
  }
  void store(HashBucket* bucket, int score, Move move, int alpha, int beta, int ply, int depth) {
    storeHash(bucket, position, score, move, alpha, beta, ply, depth, table.age);
  }
  void probe(HashBucket* bucket, int ply, int depth, int alpha, int beta, int& score, Move& move) {
    probeHash(bucket, position, ply, depth, alpha, beta, 0, table.age, score, move);
  }
  HashTable table;
  Position position;
};
}  // namespace

TEST_F(HashTableTest, SizeFromMegabytes) {
  struct Case {
    int megabytes;
    uint32_t buckets;
  } cases[] = {{3, 1u << 17}, {5, 1u << 17}, {6, 1u << 18}, {24, 1u << 20}, {47, 1u << 20}, {196, 1u << 23}};
  for (const Case& c : cases) {
    setHashSize(table, c.megabytes);
    EXPECT_EQ(hashBucketCount(table), c.buckets) << c.megabytes << " MB";
  }
  setHashSize(table, 1);
  EXPECT_EQ(hashBucketCount(table), 1u << 23) << "a size below the option's 2 MB changes nothing";
  setHashSize(table, 2);
  EXPECT_EQ(hashBucketCount(table), 1u << 16) << "the option's smallest size is a table of its own";
  // After a resize the table works: a stored result reads back.
  setHashSize(table, 6);
  HashBucket* bucket = onBoard(KQK);
  store(bucket, 250, NO_MOVE, -300, 300, 2, 5);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probe(bucket, 2, 5, -300, 300, score, move);
  EXPECT_EQ(score, 250);
}

TEST_F(HashTableTest, MateScoresAreStoredAsDistancesFromTheStoringNode) {
  HashBucket* bucket = onBoard(KQK);
  store(bucket, 9990, NO_MOVE, -9990, 9990, 5, 4);  // a lower bound at beta
  EXPECT_EQ(readSlot(bucket->entry[0]).mateDistance, 4);
  EXPECT_EQ(readSlot(bucket->entry[0]).bound, BOUND_LOWER);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probe(bucket, 3, 4, -100, 100, score, move);
  EXPECT_EQ(score, 9992);
  // The mated side's score is rebuilt the same way, and a shallower mate still proves
  // its bound.
  clearHashTable(table);
  store(bucket, -9990, NO_MOVE, -100, 100, 5, 2);
  score = -NO_SCORE;
  probe(bucket, 7, 6, -100, 100, score, move);
  EXPECT_EQ(score, -9988);
}

TEST_F(HashTableTest, BoundsDecideWhetherAScoreIsUsable) {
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
    clearHashTable(table);
    HashBucket* bucket = onBoard(KQK);
    store(bucket, c.storedScore, NO_MOVE, c.storeAlpha, c.storeBeta, 2, c.storeDepth);
    int score = -NO_SCORE;
    Move move = NO_MOVE;
    probe(bucket, 2, c.probeDepth, c.probeAlpha, c.probeBeta, score, move);
    EXPECT_EQ(score, c.expected) << c.name;
  }
}

TEST_F(HashTableTest, RootChildrenTakeMovesButNeverScores) {
  HashBucket* bucket = onBoard(KQK);
  Move stored = makeMoveWord(cellAt("d2"), cellAt("d4"), 0, QUEEN_SLOT);
  store(bucket, 40, stored, -100, 100, 1, 5);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probe(bucket, 1, 5, -100, 100, score, move);
  EXPECT_EQ(score, -NO_SCORE);
  EXPECT_TRUE(sameMove(move, stored));
}

TEST_F(HashTableTest, ReplacementKeepsTheDeepestResultOfTheSearchInEntryZero) {
  HashBucket* bucket = onBoard(KQK);
  store(bucket, 10, NO_MOVE, -100, 100, 2, 8);
  uint32_t deepLock = readSlot(bucket->entry[0]).lock;
  // Another position in the same bucket, shallower, same search: goes to entry 1.
  position = fenPosition(OTHER);
  store(bucket, 20, NO_MOVE, -100, 100, 2, 3);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, deepLock);
  EXPECT_EQ(readSlot(bucket->entry[1]).lock, position.lockKey);
  // From a later search the old deep entry may be replaced by anything.
  ++table.age;
  store(bucket, 30, NO_MOVE, -100, 100, 2, 1);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, position.lockKey);
  EXPECT_EQ(readSlot(bucket->entry[0]).score, 30);
}

TEST_F(HashTableTest, NothingIsStoredAtTheFiftyMoveLimit) {
  HashBucket* bucket = onBoard(KQK);
  position.ply = 201;
  position.lastIrreversible = 101;
  store(bucket, 10, NO_MOVE, -100, 100, 2, 8);
  EXPECT_EQ(readSlot(bucket->entry[0]).lock, 0u);
  EXPECT_EQ(readSlot(bucket->entry[1]).lock, 0u);
}

TEST_F(HashTableTest, WithoutATableProbesFindNothingAndStoresKeepNothing) {
  // The table is gone, as when no memory could be had for it.
  freeHashTable(table);
  HashBucket* bucket = onBoard(KQK);
  EXPECT_EQ(bucket, nullptr);
  store(bucket, 10, NO_MOVE, -100, 100, 2, 8);
  int score = -NO_SCORE;
  Move move = NO_MOVE;
  probe(bucket, 2, 1, -100, 100, score, move);
  EXPECT_EQ(score, -NO_SCORE);
  EXPECT_EQ(move, NO_MOVE);
  HashEntry copy;
  EXPECT_FALSE(lookupPonderEntry(table, position, copy));
  // A whole search without a table still runs (it makes itself one) and finds the mate.
  SearchPool pool;
  openSearchPool(pool);
  ASSERT_EQ(hashBucketCount(pool.table), 0u);
  prepareQuietSearch(pool, DEFAULT_HASH_MEGABYTES);
  SearchResult result = think(pool, quietSearchRequest(fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"), 3));
  EXPECT_EQ(result.score, 9997);
  EXPECT_NE(pool.table.buckets, nullptr);
  closeSearchPool(pool);
}

TEST_F(HashTableTest, PonderMoveComesFromTheGamePositionsEntry) {
  HashBucket* bucket = onBoard("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  Position game = position;
  Move reply = makeMoveWord(cellAt("f1"), cellAt("b5"), 0, FIRST_BISHOP_SLOT + 1);
  store(bucket, 30, reply, -100, 100, 0, 6);
  HashEntry entry;
  ASSERT_TRUE(lookupPonderEntry(table, game, entry));
  EXPECT_EQ(entry.move, reply & 0xFFFF);
  // The game position's own stored keys are not trusted: the lookup computes them.
  game.indexKey = 0;
  game.lockKey = 0;
  EXPECT_TRUE(lookupPonderEntry(table, game, entry));
  game.sideToMove = BLACK;
  EXPECT_FALSE(lookupPonderEntry(table, game, entry));
}
