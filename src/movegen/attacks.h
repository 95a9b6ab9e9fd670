#pragma once
// Attack and check tests on the mailbox board.

#include <bit>
#include <cstdint>
#include <cstring>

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
// The same along a rank (step +1 or -1), without a loop: the eight cells beside cell are
// read as one word and the first that is not empty found by a bit scan. A rank holds at
// most seven cells beside a piece and ends in a border cell, so the word always holds one.
template <int STEP>
inline int firstOnRank(const uint8_t* board, int cell) {
  static_assert(STEP == 1 || STEP == -1);
  static_assert(std::endian::native == std::endian::little, "the cells are read as a little-endian word");
  uint64_t cells;
  if constexpr (STEP == 1) {
    std::memcpy(&cells, board + cell + 1, sizeof cells);
    return cell + 1 + std::countr_zero(cells) / 8;
  } else {
    std::memcpy(&cells, board + cell - 8, sizeof cells);
    return cell - 1 - std::countl_zero(cells) / 8;
  }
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
// The full check test of givesCheck, for the moves its quick answers leave open.
int givesCheckFully(int side, Move move, Position& position);
// 0, the cell of the single checking piece, or DOUBLE_CHECK, for a move not yet made.
// The common answers come first: a move whose origin shares no line with the enemy king,
// or leaves along that same line, cannot uncover a check; then a pawn, knight or king
// checks (or not) by where it lands alone, and a slider cannot check from a cell that is
// on no line of its kind with the king. Everything else (a possible discovered check, a
// slider aimed at the king, a promotion, an en-passant capture, castling) takes the full
// test.
inline int givesCheck(int side, Move move, Position& position) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124 || to == position.epSquare) return givesCheckFully(side, move, position);
  bool white = side == WHITE;
  int k = white ? position.blackList[KING_SLOT] : position.whiteList[KING_SLOT];
  int d = directionTable[from * 128 + k], h = directionTable[to * 128 + k];
  if (d != 0 && d != h) return givesCheckFully(side, move, position);
  switch (position.board[from] & 7) {
    case PAWN:
      if (cellRank(to) == (white ? 8 : 1)) break;
      return (white ? (to == k + 9 || to == k + 11) : (to == k - 9 || to == k - 11)) ? to : 0;
    case KNIGHT: return knightAdjacent[to - k] ? to : 0;
    case KING: return 0;
    case BISHOP:
      if (!isDiagonalStep(h)) return 0;
      break;
    case ROOK:
      if (!isOrthogonalStep(h)) return 0;
      break;
    case QUEEN:
      if (h == 0) return 0;
      break;
    default: break;
  }
  return givesCheckFully(side, move, position);
}
// checkInfo of the side to move: 0, the checker's cell, or DOUBLE_CHECK.
int findCheckers(Position& position);
