#pragma once
// The root driver's steps that the search calls back and the tests reach.

#include "board/position.h"
#include "movegen/move.h"

void startSearch(const Position& rootPosition);
void startIteration(const Position& rootPosition);
// Root bookkeeping after each root move is made (and once before the second one).
void reportRootMove(int index, Move move, int bestScore, Move bestMove);
// Compares the first root move's score with the last iteration's; true when it fell.
bool checkScoreDrop();
// After the engine played a move for side: resign, offer a draw, or judge a draw offer.
bool considerResignOrDraw(int side, const Position& gamePositionAfter);
