#pragma once
// What the main search thread publishes about the search in progress, for the clock
// test, the reports and the protocol handlers.

#include <atomic>

#include "board/position.h"
#include "movegen/move.h"

// Written by the main search thread only. Fields the input thread reads while a search
// runs are atomics; the others are read once the search has ended.
struct SearchProgress {
  std::atomic<long> startClock{0};        // milliseconds
  std::atomic<long> lastClockReading{0};  // milliseconds
  std::atomic<int> analysisMode{0};
  std::atomic<int> currentRootMove{NO_MOVE};
  std::atomic<int> currentMoveNumber{1};  // 1-based
  std::atomic<int> rootMoveTotal{0};      // the root list's length
  int searchScore = 0;                    // White's view: the score think reports and returns
  int searchSide = WHITE;                 // side to move at the root
  Move bestMove = NO_MOVE;                // the move the last search chose (NO_MOVE: none)
};
extern SearchProgress searchProgress;
