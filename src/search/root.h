#pragma once
// The root driver's steps that the search calls back and the tests reach.

#include "board/position.h"
#include "movegen/move.h"
#include "search/request.h"

struct SearchWorker;

// Per search: fresh killers, the draw score, the null-move switch. The table's age is
// the main thread's to advance (think does it).
void startSearch(SearchWorker& w, const Position& rootPosition);
// Per iteration: the root copied afresh with its keys, the quiescence horizon, the ply-0
// words the root reads as its parent's.
void startIteration(SearchWorker& w, const Position& rootPosition);
// Root bookkeeping after each root move is made (and once before the second one); the
// main thread also reports. depth is the root node's (an iteration's, or the shallower
// one of a search that looks for a first move to try).
void reportRootMove(SearchWorker& w, int index, Move move, int bestScore, Move bestMove, int depth);
// A line of the main thread's iteration told before the iteration ends: the best line so
// far (score and moves a principal-variation row) or, with several lines, the best so far
// of the line being searched.
void reportMidIterationLine(SearchWorker& w, int score, ScoreBound bound, const int32_t* moves);
// With live reports: the root node of the iteration (depth) has a new best move with an
// exact score, or the move that failed high was not better after all and the best line
// stands (score); the root's row holds its line.
void reportRootLineLive(SearchWorker& w, int depth, int score);
// With live reports: where the search stands, at most twice a second (at clock checks).
void reportProgress(SearchWorker& w);
// A line of the main thread's search for the event sink, when the request wants reports:
// moves is a principal-variation row.
void reportLine(const SearchWorker& w, int score, int depth, ScoreBound bound, bool iterationDone, int lineNumber,
                const int32_t* moves);
// A limited search's request to be paced, at its clock checks.
void askForPacing(const SearchWorker& w);
// Compares the first root move's score with the last iteration's; true when it fell.
bool checkScoreDrop(SearchWorker& w);
