#pragma once
// The engine's decisions about the game after each move it plays: resigning a lost game,
// offering a draw, and whether it would accept one. The streaks behind them carry over
// from move to move of a game.

#include <atomic>

#include "board/position.h"
#include "control/events.h"

struct GameDecisions {
  // Losing streaks of White and Black, the draw-offer and the draw-accept streak.
  int whiteLosingStreak = 0, blackLosingStreak = 0, drawOfferStreak = 0, drawAcceptStreak = 0;
  std::atomic<int> drawAcceptable{0};  // 1: the engine would accept a draw offer
};

struct Engine;

// After the engine played a move for side with the search's score (White's view) and the
// draw score of that search: resign, offer a draw, or neither (and judge a draw offer).
// gameAfter is the game position after the move.
GameDecision decideAfterMove(Engine& engine, int side, int score, int drawScore, const Position& gameAfter);
