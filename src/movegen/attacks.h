#pragma once
// Attack and check tests on the mailbox board.

#include "board/position.h"
#include "movegen/move.h"

#include "movegen/geometry.h"

// The first cell from cell along step (cell itself excluded) that is not empty: a piece
// or the border.
inline int rayFirstPiece(const Position& position, int cell, int step) {
  int t = cell + step;
  while (position.board[t] == EMPTY) t += step;
  return t;
}
int attackedByWhite(const Position& position, int cell);
int attackedByBlack(const Position& position, int cell);
// side owns the cell; true when the enemy king stands next to it or another enemy piece attacks it.
int isAttacked(const Position& position, int cell, int side);
int inCheck(const Position& position, int side);
// The pin test for a non-king move of side: 1 when the move uncovers side's king.
int leavesKingExposedAlongLine(Position& position, Move move, int side);
// The piece on `from` stands on the line from side's king k along step d: 1 when,
// with that piece gone, the first piece beyond it is an enemy line piece moving along d.
int lineOpensToSlider(const Position& position, int k, int from, int d, int side);
inline int leavesKingExposed(Position& position, Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124) return 0;  // castling is generated only when legal
  // Most moves leave no line to the king: the piece is not on one, or moves along it. An
  // en-passant capture empties a second cell and always takes the full test.
  bool enPassant = to == position.epSquare && (position.board[from] & 7) == PAWN;
  if (enPassant) return leavesKingExposedAlongLine(position, move, side);
  int k = side == WHITE ? position.whiteList[KING_SLOT] : position.blackList[KING_SLOT];
  int d = directionTable[from * 128 + k];
  if (d == 0 || d == directionTable[to * 128 + k]) return 0;
  return lineOpensToSlider(position, k, from, d, side);
}
// 0, the cell of the single checking piece, or DOUBLE_CHECK, for a move not yet made.
int givesCheck(int side, Move move, Position& position);
// checkInfo of the side to move: 0, the checker's cell, or DOUBLE_CHECK.
int findCheckers(Position& position);
