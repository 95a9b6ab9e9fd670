#pragma once
// The root driver's steps that the search calls back and the tests reach.

#include "board/position.h"
#include "movegen/move.h"

struct SearchWorker;

// Per search: fresh killers, the draw score, the null-move switch and the game's history
// below the root. The table's age is the main thread's to advance (think does it).
void startSearch(SearchWorker& w, const Position& rootPosition);
// Per iteration: the root copied afresh with its keys, the quiescence horizon, the ply-0
// words the root reads as its parent'searchState.
void startIteration(SearchWorker& w, const Position& rootPosition);
// Root bookkeeping after each root move is made (and once before the second one); the
// main thread also reports.
void reportRootMove(SearchWorker& w, int index, Move move, int bestScore, Move bestMove);
// Compares the first root move's score with the last iteration's; true when it fell.
bool checkScoreDrop(SearchWorker& w);
// After the engine played a move for side: resign, offer a draw, or judge a draw offer.
bool considerResignOrDraw(int side, const Position& gamePositionAfter);
