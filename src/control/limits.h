#pragma once
// What the interface asks of one search, as a protocol reads it: a UCI "go" line, or the
// WinBoard clock, level, depth and time-per-move commands. Engine control alone turns it
// into the search's inputs (time budget, depth and node limits) and starts the search.

#include "movegen/move.h"
#include "search/request.h"

constexpr int NO_DEPTH_LIMIT = -1;
constexpr int MAX_SEARCH_MOVES = 256;

struct SearchLimits {
  // UCI: both clocks in milliseconds (-1 when not given), both increments and the moves
  // until the next time control (0: none given).
  int whiteMs = -1, blackMs = -1;
  int whiteIncrementMs = 0, blackIncrementMs = 0;
  int movesToGo = 0;

  // WinBoard: the engine's time left (centiseconds), the moves per control (0: sudden
  // death) and the increment in seconds (it may have a fraction: "level 0 1 0.5").
  bool winboardClock = false;
  float timeLeftCentiseconds = 0;
  int levelMoves = 0;
  float levelIncrement = 0;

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

// What engine control keeps of the limits for the searches it starts: the depth, the
// node count, the mate to look for and the root moves to search (part of the engine's
// record). The time budget is the search's live clock (search/request.h). Written by the
// front end while holding the game; read by the search thread when it makes a request.
struct SearchPlan {
  int depthLimit = 28;
  long nodeLimit = 0;
  int mateMoves = 0;
  int rootMoveCount = 0;
  Move rootMoves[MAX_ROOT_MOVES] = {};
};
