#pragma once
// What the main search thread publishes about the search in progress: the clock it
// started, whether it analyses, and the root move it is on, for the thinking reports and
// the progress lines engine control and the front ends print while it runs.

#include <atomic>

#include "movegen/move.h"

// One engine's search: written by its main search thread only; read by any thread.
struct SearchProgress {
  std::atomic<long> startClock{0};  // milliseconds
  std::atomic<int> analysing{0};    // 1: an analysis (no move will be played)
  std::atomic<int> currentRootMove{NO_MOVE};
  std::atomic<int> currentMoveNumber{1};  // 1-based
  std::atomic<int> rootMoveTotal{0};      // the root list's length
};
