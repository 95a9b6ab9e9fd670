#pragma once
// What the interface asks of one search, as a protocol reads it: a UCI "go" line, or the
// WinBoard clock, level, depth and time-per-move commands. Engine control alone turns it
// into the search's inputs (time budget, depth and node limits) and starts the search.

#include "movegen/move.h"

constexpr int NO_DEPTH_LIMIT = -1;
constexpr int MAX_SEARCH_MOVES = 256;

struct SearchLimits {
  // UCI: both clocks in milliseconds (-1 when not given), both increments and the moves
  // until the next time control (0: none given).
  int whiteMs = -1, blackMs = -1;
  int whiteIncrementMs = 0, blackIncrementMs = 0;
  int movesToGo = 0;

  // WinBoard: the engine's time left (centiseconds), the moves per control (0: sudden
  // death) and the increment in seconds.
  bool winboardClock = false;
  float timeLeftCentiseconds = 0;
  int levelMoves = 0, levelIncrement = 0;

  // Both protocols.
  int depth = NO_DEPTH_LIMIT;  // the deepest iteration (clamped to 1..34)
  long nodes = 0;              // stop after about this many nodes; 0: none
  int moveTimeMs = 0;          // exactly this long for the move (UCI movetime, WinBoard st); 0: none
  bool ponder = false;         // search the position the interface has already played the expected move in
  bool infinite = false;       // analyse until stopped

  // Analysis: a mate in at most this many moves (0: none), and the root moves to search
  // (legal moves of the game position; none: all of them).
  int mate = 0;
  int searchMoveCount = 0;
  Move searchMoves[MAX_SEARCH_MOVES] = {};
};
