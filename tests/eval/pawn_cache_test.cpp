// The pawn cache must be invisible: an evaluation served from a cached entry equals
// one whose entry was computed afresh.

#include <cstring>
#include <vector>

#include "eval/eval_bench.h"
#include "eval_fixture.h"

namespace {

bool sameEntry(const PawnEntry& a, const PawnEntry& b) {
  return a.key == b.key && a.structureScore == b.structureScore && a.flags == b.flags &&
         std::memcmp(a.shelterScore, b.shelterScore, sizeof(a.shelterScore)) == 0 && a.endgameScore == b.endgameScore &&
         a.minFile == b.minFile && a.maxFile == b.maxFile && a.whiteFiles == b.whiteFiles &&
         a.blackFiles == b.blackFiles && a.blackWeakFiles == b.blackWeakFiles && a.whiteWeakFiles == b.whiteWeakFiles &&
         std::memcmp(a.whitePassers, b.whitePassers, 4) == 0 && std::memcmp(a.blackPassers, b.blackPassers, 4) == 0 &&
         a.passerScore == b.passerScore;
}

const char* const WALK_STARTS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/pp3ppp/2n5/8/8/2B5/PP3PPP/4K3 w - - 0 1",
    "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1",
};

TEST(PawnCache, CachedEntryEvaluatesLikeAFreshOne) {
  initEvalTables();
  clearPawnCache(testPawnCache());
  std::vector<Position> positions(20000);
  int count = 0;
  unsigned seed = 7;
  // Long random games: they pass through middle games, trades and bare endings.
  for (const char* fen : WALK_STARTS)
    for (int walk = 0; walk < 20 && count < 19000; ++walk)
      count += walkPositions(fen, 160, seed += 7919, positions.data() + count, 20000 - count);
  ASSERT_GT(count, 3000);

  int cachedHits = 0, withPawns = 0;
  for (int i = 0; i < count; ++i) {
    Position& p = positions[i];
    // The move maker keeps the piece-square sum in step with the tables.
    ASSERT_TRUE(positionIsConsistent(p)) << "position " << i;
    // Without pawns the evaluation never looks at the cache.
    if (p.whitePawnCount + p.blackPawnCount == 0) continue;
    ++withPawns;
    PawnEntry& slot = pawnCacheSlot(testPawnCache(), p.pawnKey);
    bool wasCached = slot.key == p.pawnKey;
    int first = evaluate(p, -30000, 30000, testPawnCache());
    // The entry now in the table equals a freshly computed one, byte for byte.
    PawnEntry cached = slot;
    PawnEntry fresh = freshEntry(p);
    ASSERT_TRUE(sameEntry(cached, fresh)) << "position " << i;
    // Throw the entry away and evaluate again: the score must not change.
    slot.key = ~p.pawnKey;
    int recomputed = evaluate(p, -30000, 30000, testPawnCache());
    ASSERT_EQ(first, recomputed) << "position " << i << (wasCached ? " (cached)" : " (fresh)");
    // A third evaluation is served from the entry just computed.
    ASSERT_EQ(evaluate(p, -30000, 30000, testPawnCache()), first) << "position " << i;
    // An evaluation apart from the search gives the same value and leaves the cache alone,
    // also when the slot holds another structure.
    PawnEntry kept = slot;
    slot.key = ~p.pawnKey;
    ASSERT_EQ(evaluateApart(p, -30000, 30000), first) << "position " << i;
    ASSERT_EQ(slot.key, ~p.pawnKey) << "position " << i;
    slot = kept;
    if (wasCached) ++cachedHits;
  }
  // Sibling positions share pawn structures, so many entries came from the cache.
  EXPECT_GT(withPawns, count / 2);
  EXPECT_GT(cachedHits, withPawns / 4);
}

TEST(PawnCache, ClearingZeroesEveryEntry) {
  initEvalTables();
  Position p = fenPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  evaluate(p, -30000, 30000, testPawnCache());
  ASSERT_EQ(pawnCacheSlot(testPawnCache(), p.pawnKey).key, p.pawnKey);
  clearPawnCache(testPawnCache());
  static const PawnEntry zero{};
  for (int i = 0; i < PAWN_TABLE_SIZE; ++i)
    ASSERT_EQ(std::memcmp(&testPawnCache().entries[i], &zero, sizeof(PawnEntry)), 0) << i;
}

}  // namespace
