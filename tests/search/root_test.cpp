// The root driver: the clock test, score drops, node-limited searches and the resign
// and draw decisions.

#include "movegen/make_move.h"
#include "platform/clock.h"
#include "search/hooks.h"
#include "search/root.h"
#include "search/worker.h"
#include "search_support.h"

TEST(TimeCheck, BudgetExtensionAfterADropAndNoClockWhilePondering) {
  initSearchTables();
  searchInputs.timeBudget = 2.0f;
  searchInputs.timeExtension = 2.0f;
  searchInputs.limitStrength = 0;
  searchInputs.ponderState = PONDER_NONE;
  searchProgress.startClock = clockMs() - 3000;
  mainSearch().scoreDropLevel = 0;
  EXPECT_TRUE(timeCheck(mainSearch())) << "three seconds spent of a two-second budget";
  mainSearch().scoreDropLevel = 2;  // a small drop allows 0.4 s more: still over
  EXPECT_TRUE(timeCheck(mainSearch()));
  mainSearch().scoreDropLevel = 1;  // a large drop allows the whole extension
  EXPECT_FALSE(timeCheck(mainSearch()));
  mainSearch().scoreDropLevel = 0;
  searchInputs.ponderState = PONDER_ACTIVE;
  EXPECT_FALSE(timeCheck(mainSearch()));
  searchInputs.ponderState = PONDER_NONE;
  EXPECT_EQ(mainSearch().nextClockCheck, mainSearch().nodes + 25000);
}

TEST(ScoreDrop, FallingFirstMoveScoreSetsTheLevel) {
  struct Case {
    int side, last, first, level, drop;
  } cases[] = {
      {WHITE, 100, 30, 1, 70},   // more than twice the margin of 25
      {WHITE, 100, 60, 2, 40},
      {WHITE, 100, 80, 0, 0},    // within the margin
      {WHITE, 400, 330, 2, 70},  // the margin is 40 once the score is large
      {BLACK, -100, -30, 1, 70},
      {WHITE, -900, -1000, 0, 0},  // already lost: nothing to save
  };
  for (const Case& c : cases) {
    searchProgress.searchSide = c.side;
    searchProgress.searchScore = c.last;
    mainSearch().rootScore = c.first;
    mainSearch().scoreDropLevel = 0;
    mainSearch().scoreDrop = 0;
    checkScoreDrop(mainSearch());
    EXPECT_EQ(mainSearch().scoreDropLevel, c.level) << c.last << " -> " << c.first;
    EXPECT_EQ(mainSearch().scoreDrop, c.drop) << c.last << " -> " << c.first;
  }
}

TEST(Think, NodeLimitKeepsTheBestMoveOfTheWorkDone) {
  Position p = fenPosition("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  Position before = p;
  clearHashTable();
  searchInputs.timeBudget = 1.0e6f;
  searchInputs.outputEnabled = 0;
  searchInputs.nodeLimit = 3000;
  // A ponder search that never got its hit plays nothing.
  think(p, SEARCH_PONDER, 20);
  searchInputs.nodeLimit = 0;
  EXPECT_LT(mainSearch().iterationDepth, 20);
  EXPECT_LE(mainSearch().nodes, 3000 + 100);
  EXPECT_EQ(moveText(searchProgress.bestMove), "d2d5");
  EXPECT_TRUE(positionsEqual(p, before));
}

TEST(Think, PlayModeMakesTheMoveOnTheCallersPosition) {
  Position p = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  clearHashTable();
  searchInputs.timeBudget = 1.0e6f;
  searchInputs.outputEnabled = 0;
  searchInputs.opponentSide = BLACK;
  int score = think(p, SEARCH_PLAY, 6);
  EXPECT_EQ(score, MATE_SCORE - 2);
  EXPECT_EQ(p.board[cellAt("a8")], WHITE_ROOK);
  EXPECT_EQ(p.sideToMove, BLACK);
}

TEST(GameDecisions, ResignsAfterFourLostMovesWhenTheOpponentCanWin) {
  Position game = fenPosition("4k3/8/8/8/8/8/r7/4K3 w - - 0 1");  // Black a rook up
  gameDecisions.whiteLosingStreak = 0;
  searchProgress.searchScore = -700;
  testing::internal::CaptureStdout();
  bool resigned[5];
  for (bool& r : resigned) r = considerResignOrDraw(WHITE, game);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(resigned[0] || resigned[1] || resigned[2]);
  EXPECT_TRUE(resigned[3]);
  EXPECT_FALSE(resigned[4]) << "after resigning the streak starts below zero";
  EXPECT_EQ(out, "resign\n");
  // A score that is not lost resets the streak.
  gameDecisions.whiteLosingStreak = 3;
  searchProgress.searchScore = -100;
  EXPECT_FALSE(considerResignOrDraw(WHITE, game));
  EXPECT_EQ(gameDecisions.whiteLosingStreak, 0);
}

TEST(GameDecisions, OffersADrawAfterFiveDrawnMovesInALightEnding) {
  Position game = fenPosition("4k3/8/8/8/8/8/r7/R3K3 w - - 0 1");
  mainSearch().drawScore = 0;
  searchProgress.searchScore = 0;
  gameDecisions.drawOfferStreak = 0;
  gameDecisions.drawAcceptable = 0;
  testing::internal::CaptureStdout();
  int offers = 0, firstOffer = -1;
  for (int i = 0; i < 6; ++i)
    if (considerResignOrDraw(WHITE, game) && ++offers == 1) firstOffer = i;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(firstOffer, 4);
  EXPECT_EQ(out, "offer draw\n");
}

// Taking a book move records it in the game and makes it, so only a search that will play
// its move may ask the book: not an analysis, and not a ponder search before its hit.
TEST(Think, OnlyASearchThatPlaysAsksTheBook) {
  static int bookCalls;
  struct Case {
    const char* name;
    int type, ponderState;
    int calls;
  } cases[] = {
      {"play", SEARCH_PLAY, PONDER_NONE, 1},
      {"ponder before its hit", SEARCH_PONDER, PONDER_ACTIVE, 0},
      {"ponder after its hit", SEARCH_PONDER, PONDER_HIT, 1},
      {"analysis", SEARCH_ANALYSE, PONDER_NONE, 0},
  };
  auto previousHook = pickBookMoveHook;
  pickBookMoveHook = [](Position&, Move&) {
    ++bookCalls;
    return NO_BOOK_MOVE;
  };
  for (const Case& c : cases) {
    Position p = fenPosition("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
    clearHashTable();
    searchInputs.timeBudget = 1.0e6f;
    searchInputs.outputEnabled = 0;
    searchInputs.opponentSide = BLACK;
    searchInputs.ponderState = c.ponderState;
    bookCalls = 0;
    think(p, c.type, 1);
    EXPECT_EQ(bookCalls, c.calls) << c.name;
  }
  searchInputs.ponderState = PONDER_NONE;
  pickBookMoveHook = previousHook;
}
