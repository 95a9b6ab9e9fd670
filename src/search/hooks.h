#pragma once
// Calls from the root search out to the protocol side (book, reports, announcing the
// move, game end). Engine control installs them at start-up; a hook left at nullptr is
// skipped, and a missing book hook means "no book move".

#include "board/position.h"
#include "movegen/move.h"

// Picks a book move for the position; on success the move has been recorded and made on
// the position, and bestMove holds it. Returns the book value of the move, or
// NO_BOOK_MOVE (the book's empty marker, -30000) when the book has nothing.
extern int (*pickBookMoveHook)(Position& position, Move& bestMove);
// One thinking report.
struct SearchReport {
  int score;         // White's view
  int depth;
  int centiseconds;  // since the search began
  int failHigh;      // 1: a single root move that has just become best (line: the fail-high row)
  int upperBound;    // 1: the line failed low: its score is at most this
  int withStat;      // 1: a WinBoard progress line after the report
  int lineNumber;    // 1.. when several lines are searched ("MultiPV"), else 0
  int selDepth;      // the deepest ply the iteration reached
  const int32_t* line;  // the principal-variation row to print
};
extern void (*reportSearchHook)(const SearchReport& report);
// The current root move line (UCI) and the strength limiter's throttle; the installed
// call decides whether the protocol in use prints it.
extern void (*reportCurrentMoveHook)();
// Prints the engine's move ("bestmove" or the WinBoard move line).
extern void (*announceMoveHook)();
// The game-end test on the game position: 1 when the game is over (result printed).
extern int (*gameOverHook)(const Position& position);
// Sets (true) or resets (false) the event that tells the input thread the search may be
// interrupted or the game position touched.
extern void (*setInterruptibleHook)(bool set);

constexpr int NO_BOOK_MOVE = -30000;
