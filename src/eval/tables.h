#pragma once
// Evaluation tables, built once at start-up, and the small board helpers the
// evaluation terms share. Cell-indexed tables cover the 120 mailbox cells (plus
// padding to 128); border cells hold 0.

#include <cstdint>

#include "board/position.h"

// The piece-square table (pieceSquareTable, declared with the position that keeps its
// sum) is filled here with the other tables.

// Pawn placement tables. Shelter tables are chosen by the wings the two kings stand on
// (files a-d are the queen side); the advance table rewards pawns that run in endgames;
// the isolated table is a penalty. White's tables score for White; Black's are the
// vertical mirror, negated (so they can be summed straight into White's view), except
// the isolated table, which keeps its positive sign.
enum PawnTableKind : int {
  PAWN_BOTH_KINGSIDE,
  PAWN_BOTH_QUEENSIDE,
  PAWN_OWN_KINGSIDE,   // the pawn owner's king on e-h, the enemy king on a-d
  PAWN_OWN_QUEENSIDE,  // the owner's king on a-d, the enemy king on e-h
  PAWN_ADVANCE,
  PAWN_ISOLATED,
  PAWN_TABLE_KINDS
};
extern int32_t whitePawnTables[PAWN_TABLE_KINDS][128];
extern int32_t blackPawnTables[PAWN_TABLE_KINDS][128];

void buildEvaluationTables();

// A table given as 64 values from a8 to h1, spread over the mailbox cells.
struct CellTable {
  int16_t values[128];
  constexpr int operator[](int cell) const { return values[cell]; }
};
constexpr CellTable cellTable(const int16_t (&board)[64]) {
  CellTable table{};
  for (int i = 0; i < 64; ++i) table.values[22 + 10 * (i / 8) + i % 8] = board[i];
  return table;
}

// A table computed from each square's row (0 = rank 8) and file (0 = a).
template <typename F>
constexpr CellTable cellTableOf(F valueAt) {
  CellTable table{};
  for (int i = 0; i < 64; ++i) table.values[22 + 10 * (i / 8) + i % 8] = static_cast<int16_t>(valueAt(i / 8, i % 8));
  return table;
}

// How central a king stands; used to activate kings once the heavy pieces are gone.
// clang-format off
inline constexpr CellTable KING_CENTRE = cellTable({
    0, 2,  5,  5,  5,  5,  2,  0,   //
    2, 13, 16, 16, 16, 16, 13, 0,   //
    2, 16, 33, 33, 33, 33, 16, 2,   //
    2, 16, 33, 43, 43, 33, 16, 2,   //
    2, 16, 33, 43, 43, 33, 16, 2,   //
    2, 16, 33, 33, 33, 33, 16, 2,   //
    2, 13, 16, 16, 16, 16, 13, 2,   //
    0, 2,  5,  5,  5,  5,  2,  0});
// clang-format on

constexpr int DARK_SQUARE = 1, LIGHT_SQUARE = 2;
// 1 on dark squares (a1 is dark), 2 on light squares, 0 off the board.
inline constexpr CellTable SQUARE_COLOUR =
    cellTableOf([](int row, int file) { return ((row + file) & 1) ? DARK_SQUARE : LIGHT_SQUARE; });

// The four corner zones of two by two squares: 1 around a8, 2 around h8, 3 around a1,
// 4 around h1.
// clang-format off
inline constexpr CellTable CORNER_ZONE = cellTable({
    1, 1, 0, 0, 0, 0, 2, 2,  //
    1, 1, 0, 0, 0, 0, 2, 2,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0,  //
    3, 3, 0, 0, 0, 0, 4, 4,  //
    3, 3, 0, 0, 0, 0, 4, 4});
// clang-format on

// The vertical mirror of a cell: a8 <-> a1, e7 <-> e2.
constexpr int mirrorCell(int cell) { return 10 * (11 - cell / 10) + cell % 10; }
// The number of king steps between two cells.
constexpr int distance(int a, int b) {
  int files = cellFile(a) - cellFile(b), ranks = cellRank(a) - cellRank(b);
  if (files < 0) files = -files;
  if (ranks < 0) ranks = -ranks;
  return files > ranks ? files : ranks;
}
// Where a pawn on this cell promotes.
constexpr int whitePromotionCell(int cell) { return 20 + cell % 10; }
constexpr int blackPromotionCell(int cell) { return 90 + cell % 10; }
