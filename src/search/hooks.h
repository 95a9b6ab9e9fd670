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
// The thinking report: score from White's side, depth, centiseconds since the search
// began, failHigh 1 for a single root move that has just become best, withStat 1 to ask
// for the progress line after a WinBoard report.
extern void (*reportSearchHook)(int score, int depth, int centiseconds, int failHigh, int withStat);
// The current root move line (UCI) and the strength limiter's throttle; the installed
// call decides whether the protocol in use prints it.
extern void (*reportCurrentMoveHook)();
// Prints the engine's move ("bestmove" or the WinBoard move line).
extern void (*announceMoveHook)();
// The game-end test on the game position: 1 when the game is over (result printed).
extern int (*gameOverHook)(Position& position);
// Sets (true) or resets (false) the event that tells the input thread the search may be
// interrupted or the game position touched.
extern void (*setInterruptibleHook)(bool set);

constexpr int NO_BOOK_MOVE = -30000;
