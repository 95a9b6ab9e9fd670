#pragma once
// Walking the legal moves of an endgame position: each move is made on the position,
// handed to a visitor, and taken back. A promotion is played once for every piece it can
// make, queen first.

#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"

// Move lists for walks nested inside one another (a position, a child, and the child's
// en-passant reply): each nesting level uses its own.
constexpr int CHILD_LEVELS = 3;
inline MoveList childLists[CHILD_LEVELS];
inline Move childMoves[CHILD_LEVELS][MOVE_ROOM];

inline bool isPromotion(const Position& position, Move m) {
  int mover = position.board[moveFrom(m)];
  int rank = cellRank(moveTo(m));
  return (mover == WHITE_PAWN && rank == 8) || (mover == BLACK_PAWN && rank == 1);
}

// The lowest promotion piece a move can be played with: BISHOP for a promotion (queen,
// rook, knight and bishop in turn), else QUEEN (played once).
inline int lastPiece(const Position& position, Move m) { return isPromotion(position, m) ? BISHOP : QUEEN; }

// Makes m (a promotion to `piece`), calls visit(position), and takes the move back.
template <typename F>
void playAndVisit(Position& position, Move m, int piece, F&& visit) {
  Move asPlayed = withPromotion(m, piece);
  SavedTail tail;
  saveTail(position, tail);
  uint32_t changed, old;
  makeMove(asPlayed, position, changed, old, piece);
  visit(position);
  unmakeMove(position, tail, changed, old);
}

// Calls visit(child, move) after each legal move of the side to move, each promotion piece
// separately; returns the number of moves so played.
template <typename F>
int forEachChild(Position& position, int level, F&& visit) {
  int count = legalMoves(position, findCheckers(position), childLists[level], childMoves[level]);
  int made = 0;
  for (int i = 0; i < count; ++i) {
    Move m = childMoves[level][i];
    for (int p = QUEEN; p >= lastPiece(position, m); --p, ++made)
      playAndVisit(position, m, p, [&](Position& child) { visit(child, m); });
  }
  return made;
}
