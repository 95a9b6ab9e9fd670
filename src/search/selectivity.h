#pragma once
// The selective parts of the search: null-move pruning, the few-moves rule at the
// frontier, the frontier tactics tests and the fractional extensions.

#include "board/position.h"
#include "movegen/move.h"

// Move classes beside the move maker's result codes.
constexpr int CLASS_QUEEN_TACTIC = 31000;
constexpr int CLASS_MATE_THREAT = 30994;

// tryNullMove's answer when the node goes on normally.
constexpr int NULL_MOVE_NO_CUTOFF = 32000;

int tryNullMove(int side, int ply, int depth, int alpha, int beta, int noNull);
void adjustFewMovesLimit(int side, int ply, int alpha, int beta);
// After a quiet, non-checking move: true when the move is scored at once (the opponent
// threatens mate), else it may raise moveClass.
bool frontierTests(int side, int ply, int depth, int noNull, Move move, int& moveClass, int& score, int& marker);
// The child's depth; sets this ply's extension credit and the child's few-moves limit.
int computeExtension(int depth, int ply, int moveClass, Move move, int givesCheckCell);
bool isQueenPinned(const Position& position, int queenCell, int side);
