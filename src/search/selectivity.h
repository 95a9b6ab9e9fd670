#pragma once
// The selective parts of the search: null-move pruning, the few-moves rule at the
// frontier, the frontier tactics tests and the fractional extensions.

#include "board/position.h"
#include "movegen/attacks.h"
#include "movegen/geometry.h"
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

// givesCheck with a quick answer first: a move whose origin and destination share no
// line with the enemy king and whose destination is not a knight's jump from it can
// neither check directly (whatever piece lands there) nor uncover a check. An en-passant
// capture also empties a third cell and castling moves the rook, so both take the full
// test.
inline int checkCellAfter(int side, Move move, Position& position) {
  int from = moveFrom(move), to = moveTo(move);
  if (from < 124 && to != position.epSquare) {
    int k = side == WHITE ? position.blackList[KING_SLOT] : position.whiteList[KING_SLOT];
    if (directionTable[from * 128 + k] == 0 && directionTable[to * 128 + k] == 0 && !knightAdjacent[to - k])
      return 0;
  }
  return givesCheck(side, move, position);
}

int tryNullMove(int side, int ply, int depth, int alpha, int beta, int noNull);
void adjustFewMovesLimit(int side, int ply, int alpha, int beta);
// After a quiet, non-checking move: true when the move is scored at once (the opponent
// threatens mate), else it may raise moveClass.
bool frontierTests(int side, int ply, int depth, int noNull, Move move, int& moveClass, int& score, int& marker);
// The child's depth; sets this ply's extension credit and the child's few-moves limit.
int computeExtension(int depth, int ply, int moveClass, Move move, int givesCheckCell);
bool isQueenPinned(const Position& position, int queenCell, int side);
