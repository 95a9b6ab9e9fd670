#pragma once
// The selective parts of the search: null-move pruning, the few-moves rule at the
// frontier, the frontier tactics tests and the fractional extensions.

#include "board/position.h"
#include "movegen/make_move.h"
#include "movegen/move.h"

// Move classes beside the move maker's result codes: the frontier tests raise an
// ordinary move to one of these. A queen tactic is no longer an ordinary move, so it is
// searched instead of going to the quiescence search at the horizon, but it does not earn
// the whole ply of a pawn push.
constexpr int CLASS_QUEEN_TACTIC = 31000;
static_assert(MADE_QUIET < CLASS_QUEEN_TACTIC && CLASS_QUEEN_TACTIC < MADE_PAWN_TO_SEVENTH &&
              CLASS_QUEEN_TACTIC != MADE_LAST_PIECE_CAPTURE);
// A mate threat shares its code with a king taking on h7 (h2): both earn half a ply, and
// both still count as ordinary moves at the horizon.
constexpr int CLASS_MATE_THREAT = MADE_KING_TAKES_ON_H;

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
