#pragma once
// The search's own state: the position it works on, the per-ply stacks, the ordering
// tables and the root bookkeeping. One static record; only one search runs at a time.

#include <cassert>
#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"
#include "search/think.h"

struct SearchState {
  Position position;                // the search position, copied from the root
  Position rootPosition;            // the root as the search received it
  MoveList moveStack[MAX_PLY];      // the list of ply p is used by the node at ply p
  SavedTail positionStack[MAX_PLY];  // tail of the node's position, saved before its moves
  uint32_t changedCells[MAX_PLY];   // what the move being searched from ply p changed
  uint32_t oldContents[MAX_PLY];
  Move killerMoves[MAX_PLY];
  int32_t historyTable[2][16384];  // by side (White first) and from + 128 * to
  long nextClockCheck;
  int quiescencePly;
  int nullMoveAllowed;
  Move rootBestMove;
  int rootMoveChanged;
  int stableIterations;
  int scoreDropLevel;  // 0 none, 1 large drop, 2 small drop
  int scoreDrop;
  float firstMoveSeconds;
  long iterationStartClock;
  // Losing streaks of White and Black, the draw-offer and the draw-accept streak.
  int whiteLosingStreak, blackLosingStreak, drawOfferStreak, drawAcceptStreak;
};

extern SearchState searchState;

// Counts one node. The input thread only reads the counter, so a plain load and store
// (no locked increment) is enough.
inline void countNode() { nodeCount.store(nodeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }

// A node at ply p works in the per-ply entries of p and of its child p + 1; both must lie
// below the root's fail-high row, the last row of the table.
inline void checkPlyBound([[maybe_unused]] int ply) { assert(ply >= 1 && ply + 1 < FAIL_HIGH_ROW); }

int search(int side, int parentPly, int depth, int alpha, int beta, Move& bestMove, int noNull);
int quiesce(int side, int alpha, int beta, int ply);
int quiesceEvasions(int side, int alpha, int beta, int ply);
void updatePv(Move move, int ply, int marker, int childCheckInfo, const uint8_t* board);
// Elapsed centiseconds since the search started.
int elapsedCentiseconds();
