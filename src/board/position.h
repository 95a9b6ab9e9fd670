#pragma once
// The board record every subsystem works on: a 10-wide mailbox of 122 cells
// (a8 = 22 ... h1 = 99, border cells hold OFF_BOARD), the side to move, en-passant
// cell, keys, counters, material, castling rights, piece counts and two piece lists.
// It is a flat 188-byte record: it is saved, restored and compared as one block.

#include <cstddef>
#include <cstdint>

#include "board/squares.h"

// Cell values.
constexpr uint8_t EMPTY = 0;
constexpr uint8_t OFF_BOARD = 8;
constexpr uint8_t WHITE_PAWN = 2, WHITE_BISHOP = 3, WHITE_KNIGHT = 4, WHITE_ROOK = 5, WHITE_QUEEN = 6, WHITE_KING = 7;
constexpr uint8_t BLACK_PAWN = 10, BLACK_BISHOP = 11, BLACK_KNIGHT = 12, BLACK_ROOK = 13, BLACK_QUEEN = 14,
                  BLACK_KING = 15;
// Piece types (code & 7).
constexpr int PAWN = 2, BISHOP = 3, KNIGHT = 4, ROOK = 5, QUEEN = 6, KING = 7;

// Sides; the other side is side ^ 3.
constexpr uint8_t WHITE = 1;
constexpr uint8_t BLACK = 2;

constexpr uint8_t NO_SQUARE = 120;
constexpr uint8_t EMPTY_SLOT = 1;

// Piece-list slots.
constexpr int FIRST_KNIGHT_SLOT = 8;
constexpr int FIRST_BISHOP_SLOT = 10;
constexpr int QUEENSIDE_ROOK_SLOT = 12;
constexpr int KINGSIDE_ROOK_SLOT = 13;
constexpr int QUEEN_SLOT = 14;
constexpr int KING_SLOT = 15;

// Material values by piece type (code & 7): the one place the engine says what a piece
// is worth; every other table of values is made from this one.
constexpr int PIECE_VALUE[8] = {0, 0, 100, 332, 315, 510, 960, 4000};
// The same by piece code, White's positive and Black's negative, so that a capture's
// material swing is the sum of the two pieces' entries.
struct SignedPieceValues {
  int values[16];
  constexpr int operator[](int code) const { return values[code]; }
};
inline constexpr SignedPieceValues SIGNED_PIECE_VALUE = [] {
  SignedPieceValues table{};
  for (int code = 0; code < 16; ++code) table.values[code] = (code & 8 ? -1 : 1) * PIECE_VALUE[code & 7];
  return table;
}();
// The material of two knights: with them alone a king cannot force mate.
constexpr int TWO_KNIGHTS = 2 * PIECE_VALUE[KNIGHT];

// pieceSquareTable[code][cell] is the positional worth of a piece on a cell; Black
// rows carry their own (negative) sign, so a sum over the board is White's advantage.
// The position keeps that sum up to date move by move, so the table lives with the
// board; the evaluation fills it at start-up (buildEvaluationTables). The king rows are
// not part of the incremental sum: the king safety term adds them itself while the
// opponent still has heavy material.
extern int32_t pieceSquareTable[16][128];

struct Position {
  uint8_t board[122];
  uint8_t sideToMove;
  uint8_t epSquare;
  uint32_t pawnKey;
  uint32_t lockKey;
  uint32_t indexKey;
  uint16_t ply;
  uint16_t lastIrreversible;
  int16_t pieceSquareSum;
  int16_t materialBalance;
  int16_t whiteMaterial;
  int16_t blackMaterial;
  uint8_t whiteCastle;  // "lost" bits: 1 = queen-side gone, 2 = king-side gone
  uint8_t blackCastle;
  uint8_t whitePieceCount;
  uint8_t blackPieceCount;
  uint8_t blackPawnCount;
  uint8_t whitePawnCount;
  uint8_t blackMinorCount;
  uint8_t whiteMinorCount;
  uint8_t blackList[16];
  uint8_t whiteList[16];
};

static_assert(sizeof(Position) == 188, "Position must stay a flat 188-byte record");
static_assert(offsetof(Position, pawnKey) == 124);
static_assert(offsetof(Position, ply) == 136);
static_assert(offsetof(Position, whiteCastle) == 148);
static_assert(offsetof(Position, blackList) == 156);

// The part of the record that unmakeMove restores: everything but board cells 0..119.
// Its fields lie exactly as in Position, so the search can read a node's saved state
// (its material, its piece lists) by name.
constexpr int TAIL_OFFSET = 120;
constexpr int TAIL_SIZE = 188 - TAIL_OFFSET;
struct SavedTail {
  uint8_t lastCells[2];  // board cells 120 and 121, off the board
  uint8_t sideToMove;
  uint8_t epSquare;
  uint32_t pawnKey;
  uint32_t lockKey;
  uint32_t indexKey;
  uint16_t ply;
  uint16_t lastIrreversible;
  int16_t pieceSquareSum;
  int16_t materialBalance;
  int16_t whiteMaterial;
  int16_t blackMaterial;
  uint8_t whiteCastle;
  uint8_t blackCastle;
  uint8_t whitePieceCount;
  uint8_t blackPieceCount;
  uint8_t blackPawnCount;
  uint8_t whitePawnCount;
  uint8_t blackMinorCount;
  uint8_t whiteMinorCount;
  uint8_t blackList[16];
  uint8_t whiteList[16];
};
static_assert(sizeof(SavedTail) == TAIL_SIZE);
#define KORVANE_SAME_PLACE(field) static_assert(offsetof(SavedTail, field) + TAIL_OFFSET == offsetof(Position, field))
KORVANE_SAME_PLACE(sideToMove);
KORVANE_SAME_PLACE(pawnKey);
KORVANE_SAME_PLACE(ply);
KORVANE_SAME_PLACE(materialBalance);
KORVANE_SAME_PLACE(whiteCastle);
KORVANE_SAME_PLACE(whiteMinorCount);
KORVANE_SAME_PLACE(blackList);
KORVANE_SAME_PLACE(whiteList);
#undef KORVANE_SAME_PLACE
void saveTail(const Position& position, SavedTail& tail);
inline const uint8_t* listOf(const SavedTail& tail, int side) {
  return side == WHITE ? tail.whiteList : tail.blackList;
}

// The other side: WHITE and BLACK are 1 and 2.
inline int otherSide(int side) { return side ^ 3; }
// A hundred half-moves without a capture or a pawn move: the fifty-move rule.
inline bool fiftyMovesReached(const Position& position) { return position.ply - position.lastIrreversible >= 100; }

inline bool isWhitePiece(int code) { return code >= 2 && code < 8; }
inline bool isBlackPiece(int code) { return code > 8; }
inline int cellOf(int file, int row) { return 22 + 10 * row + file; }
inline uint8_t* listOf(Position& position, int side) { return side == WHITE ? position.whiteList : position.blackList; }
inline const uint8_t* listOf(const Position& position, int side) {
  return side == WHITE ? position.whiteList : position.blackList;
}
inline int kingCell(const Position& position, int side) { return listOf(position, side)[KING_SLOT]; }

void clearPosition(Position& position);
// Places a piece on an empty cell; false when it cannot stand there (a pawn on the first
// or last rank, a second king, no free slot in the side's list), the position unchanged.
bool addPieceAt(Position& position, int pieceCode, int file, int row);
bool addPawn(Position& position, int pieceCode, int cell);
bool placePiece(Position& position, int pieceCode, int slot, int cell);
void computeMaterial(Position& position);
uint32_t computePawnKey(const Position& position);
bool positionsEqual(const Position& a, const Position& b);

// Recomputes material, counts, piece-square sum, pawn key and the piece lists from the
// board and compares them with the incrementally kept fields. Used by debug checks.
bool positionIsConsistent(const Position& position);

// Debug and sanitizer builds check the record after every change made by the move
// maker; release builds compile the check out.
#ifdef KORVANE_CHECKS
#include <cassert>
#define CHECK_POSITION(position) assert(positionIsConsistent(position))
#else
#define CHECK_POSITION(position) ((void)0)
#endif
