#pragma once
// Names of the 64 squares as cells of the 10-wide mailbox: the top row of the board
// (rank 8) starts at cell 22 and each rank below is ten cells further on, so a8 = 22,
// h8 = 29, a1 = 92, h1 = 99. Code that means a particular square uses its name.

#include <cstdint>

constexpr int squareCell(char file, int rank) { return 22 + (file - 'a') + 10 * (8 - rank); }

constexpr int A8 = squareCell('a', 8), B8 = squareCell('b', 8), C8 = squareCell('c', 8), D8 = squareCell('d', 8),
              E8 = squareCell('e', 8), F8 = squareCell('f', 8), G8 = squareCell('g', 8), H8 = squareCell('h', 8);
constexpr int A7 = squareCell('a', 7), B7 = squareCell('b', 7), C7 = squareCell('c', 7), D7 = squareCell('d', 7),
              E7 = squareCell('e', 7), F7 = squareCell('f', 7), G7 = squareCell('g', 7), H7 = squareCell('h', 7);
constexpr int A6 = squareCell('a', 6), B6 = squareCell('b', 6), C6 = squareCell('c', 6), D6 = squareCell('d', 6),
              E6 = squareCell('e', 6), F6 = squareCell('f', 6), G6 = squareCell('g', 6), H6 = squareCell('h', 6);
constexpr int A5 = squareCell('a', 5), B5 = squareCell('b', 5), C5 = squareCell('c', 5), D5 = squareCell('d', 5),
              E5 = squareCell('e', 5), F5 = squareCell('f', 5), G5 = squareCell('g', 5), H5 = squareCell('h', 5);
constexpr int A4 = squareCell('a', 4), B4 = squareCell('b', 4), C4 = squareCell('c', 4), D4 = squareCell('d', 4),
              E4 = squareCell('e', 4), F4 = squareCell('f', 4), G4 = squareCell('g', 4), H4 = squareCell('h', 4);
constexpr int A3 = squareCell('a', 3), B3 = squareCell('b', 3), C3 = squareCell('c', 3), D3 = squareCell('d', 3),
              E3 = squareCell('e', 3), F3 = squareCell('f', 3), G3 = squareCell('g', 3), H3 = squareCell('h', 3);
constexpr int A2 = squareCell('a', 2), B2 = squareCell('b', 2), C2 = squareCell('c', 2), D2 = squareCell('d', 2),
              E2 = squareCell('e', 2), F2 = squareCell('f', 2), G2 = squareCell('g', 2), H2 = squareCell('h', 2);
constexpr int A1 = squareCell('a', 1), B1 = squareCell('b', 1), C1 = squareCell('c', 1), D1 = squareCell('d', 1),
              E1 = squareCell('e', 1), F1 = squareCell('f', 1), G1 = squareCell('g', 1), H1 = squareCell('h', 1);

static_assert(A8 == 22 && H8 == 29 && A1 == 92 && H1 == 99, "the corners of the mailbox");
static_assert(E1 - E2 == 10 && F1 - E1 == 1, "a rank down is ten cells on, a file right is one");

// A cell's file (a = 1 .. h = 8) and rank (1..8), read from tables for the 128 cells of
// the board array (the division by ten costs more than the load, and the move generator,
// the move maker and the evaluation ask for them often); the letter and the digit that
// name its square. This is the engine's one definition of a cell's file and rank.
struct CellCoordinates {
  int8_t file[128], rank[128];
};
inline constexpr CellCoordinates CELL_COORDINATES = [] {
  CellCoordinates table{};
  for (int cell = 0; cell < 128; ++cell) {
    table.file[cell] = static_cast<int8_t>(cell % 10 - 1);
    table.rank[cell] = static_cast<int8_t>(10 - cell / 10);
  }
  return table;
}();
constexpr int cellFile(int cell) {
  return static_cast<unsigned>(cell) < 128 ? CELL_COORDINATES.file[cell] : cell % 10 - 1;
}
constexpr int cellRank(int cell) {
  return static_cast<unsigned>(cell) < 128 ? CELL_COORDINATES.rank[cell] : 10 - cell / 10;
}
constexpr char fileLetter(int cell) { return static_cast<char>('a' + cellFile(cell) - 1); }
constexpr char rankDigit(int cell) { return static_cast<char>('0' + cellRank(cell)); }
// True for the 64 cells of the board, false for the border around it.
constexpr bool isBoardCell(int cell) { return cell >= A8 && cell <= H1 && cellFile(cell) >= 1 && cellFile(cell) <= 8; }
static_assert(cellFile(H1) == 8 && cellRank(H1) == 1 && cellRank(A8) == 8 && fileLetter(E2) == 'e' &&
              rankDigit(E2) == '2' && !isBoardCell(30) && isBoardCell(A1));
