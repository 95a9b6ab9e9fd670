// The engine's decisions after its own moves: resigning a lost game and offering a draw.

#include "control/decisions.h"

#include <memory>

#include <gtest/gtest.h>

#include "control/engine.h"
#include "support.h"

namespace {

TEST(GameDecisions, ResignsAfterFourLostMovesWhenTheOpponentCanWin) {
  initTables();
  Position board = positionFrom("4k3/8/8/8/8/8/r7/4K3 w - - 0 1");  // Black a rook up
  auto engine = std::make_unique<Engine>();
  GameDecisions& decided = engine->decisions;
  GameDecision decisions[5];
  for (GameDecision& d : decisions) d = decideAfterMove(*engine, WHITE, -700, 0, board);
  EXPECT_EQ(decisions[0], GameDecision::NONE);
  EXPECT_EQ(decisions[2], GameDecision::NONE);
  EXPECT_EQ(decisions[3], GameDecision::RESIGN);
  EXPECT_EQ(decisions[4], GameDecision::NONE) << "after resigning the streak starts below zero";
  // A score that is not lost resets the streak.
  decided.whiteLosingStreak = 3;
  EXPECT_EQ(decideAfterMove(*engine, WHITE, -100, 0, board), GameDecision::NONE);
  EXPECT_EQ(decided.whiteLosingStreak, 0);
}

TEST(GameDecisions, OffersADrawAfterFiveDrawnMovesInALightEnding) {
  initTables();
  Position board = positionFrom("4k3/8/8/8/8/8/r7/R3K3 w - - 0 1");
  auto engine = std::make_unique<Engine>();
  int offers = 0, firstOffer = -1;
  for (int i = 0; i < 6; ++i)
    if (decideAfterMove(*engine, WHITE, 0, 0, board) == GameDecision::OFFER_DRAW && ++offers == 1) firstOffer = i;
  EXPECT_EQ(offers, 1);
  EXPECT_EQ(firstOffer, 4);
}

}  // namespace
