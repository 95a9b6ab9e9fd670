// The root driver: the clock test, score drops and node-limited searches.

#include "search/root.h"
#include "movegen/make_move.h"
#include "platform/clock.h"
#include "search/worker.h"
#include "search_support.h"

TEST(TimeCheck, BudgetExtensionAfterADropAndNoClockWhilePondering) {
  TestSearch search;
  SearchWorker& w = search.worker();
  initSearchTables();
  search.pool.signals.timeBudget = 2.0f;
  search.pool.signals.timeExtension = 2.0f;
  search.pool.signals.ponder = PONDER_NONE;
  search.pool.progress.startClock = clockMs() - 3000;
  w.scoreDropLevel = NO_DROP;
  EXPECT_TRUE(timeCheck(w)) << "three seconds spent of a two-second budget";
  w.scoreDropLevel = SMALL_DROP;  // a small drop allows 0.4 s more: still over
  EXPECT_TRUE(timeCheck(w));
  w.scoreDropLevel = LARGE_DROP;  // a large drop allows the whole extension
  EXPECT_FALSE(timeCheck(w));
  w.scoreDropLevel = NO_DROP;
  search.pool.signals.ponder = PONDER_ACTIVE;
  EXPECT_FALSE(timeCheck(w));
  search.pool.signals.ponder = PONDER_NONE;
  EXPECT_EQ(w.nextClockCheck, w.nodes + 25000);
}

TEST(ScoreDrop, FallingFirstMoveScoreSetsTheLevel) {
  TestSearch search;
  SearchWorker& w = search.worker();
  struct Case {
    int side, last, first, level, drop;
  } cases[] = {
      {WHITE, 100, 30, 1, 70},                                // more than twice the margin of 25
      {WHITE, 100, 60, 2, 40},   {WHITE, 100, 80, 0, 0},      // within the margin
      {WHITE, 400, 330, 2, 70},                               // the margin is 40 once the score is large
      {BLACK, -100, -30, 1, 70}, {WHITE, -900, -1000, 0, 0},  // already lost: nothing to save
  };
  for (const Case& c : cases) {
    w.rootPosition.sideToMove = static_cast<uint8_t>(c.side);
    w.lastScore = c.last;
    w.rootScore = c.first;
    w.scoreDropLevel = NO_DROP;
    w.scoreDrop = 0;
    checkScoreDrop(w);
    EXPECT_EQ(w.scoreDropLevel, c.level) << c.last << " -> " << c.first;
    EXPECT_EQ(w.scoreDrop, c.drop) << c.last << " -> " << c.first;
  }
}

TEST(Think, NodeLimitKeepsTheBestMoveOfTheWorkDone) {
  TestSearch search;
  SearchWorker& w = search.worker();
  Position p = fenPosition("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  clearSearchMemory(search.pool);
  SearchRequest request = quietSearchRequest(p, 20);
  request.mode = SearchMode::PONDER;
  request.nodeLimit = 3000;
  SearchResult result = think(search.pool, request);
  EXPECT_LT(result.depth, 19);
  EXPECT_LE(w.nodes, 3000 + 100);
  EXPECT_EQ(moveText(result.bestMove), "d2d5");
  // An analysis searches on whatever node count it was given.
  request.mode = SearchMode::ANALYSE;
  request.maxDepth = 6;
  clearSearchMemory(search.pool);
  think(search.pool, request);
  EXPECT_GT(w.nodes, 3100);
}

TEST(Think, AMateInOneIsFoundAndScored) {
  TestSearch search;
  Position p = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  clearSearchMemory(search.pool);
  SearchResult result = think(search.pool, quietSearchRequest(p, 6));
  EXPECT_EQ(result.score, MATE_SCORE - 2);
  EXPECT_EQ(moveText(result.bestMove), "a1a8");
}
