#pragma once
// Making and unmaking moves in place. makeMove keeps every field but the two hash keys
// current and reports the cells it changed, so that the caller can update its keys and
// take the move back from a saved copy of the record's tail.

#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"
#include "platform/inlining.h"

// What makeMove reports about the move it made: MADE_CASTLING, the cell of an even
// trade (a capture of a piece worth about the capturer, 22..99), or one of the codes
// from MADE_CAPTURE on. The search classifies moves by comparing these codes by their
// order: everything up to MADE_QUIET is an ordinary move, the codes above it are the
// moves that earn a closer look. The places that rely on the order check it with a
// static_assert beside the comparison.
enum MoveResult : uint16_t {
  MADE_CASTLING = 0,
  MADE_CAPTURE = 30990,
  MADE_PAWN_CAPTURE = 30991,
  MADE_KING_TAKES_ON_H = 30994,  // a king takes on h7 (h2) while the enemy queen is on the board
  MADE_EN_PASSANT = 30995,
  MADE_QUIET = 30996,
  MADE_LAST_PIECE_CAPTURE = 30999,  // the capture leaves the board with no piece but kings and pawns
  MADE_PAWN_TO_SEVENTH = 31002,
  MADE_PAWN_TO_SIXTH = 31003,  // a pawn reaches the sixth, its way free, against at most one piece
  MADE_QUEEN_TAKES_SHELTER_PAWN = 31004,
};
// The even-trade cells lie between castling and the named codes, and the codes rise in
// the order above.
static_assert(MADE_CASTLING < A8 && H1 < MADE_CAPTURE, "trade cells must not collide with the codes");
static_assert(MADE_CAPTURE < MADE_PAWN_CAPTURE && MADE_PAWN_CAPTURE < MADE_KING_TAKES_ON_H &&
              MADE_KING_TAKES_ON_H < MADE_EN_PASSANT && MADE_EN_PASSANT < MADE_QUIET &&
              MADE_QUIET < MADE_LAST_PIECE_CAPTURE && MADE_LAST_PIECE_CAPTURE < MADE_PAWN_TO_SEVENTH &&
              MADE_PAWN_TO_SEVENTH < MADE_PAWN_TO_SIXTH && MADE_PAWN_TO_SIXTH < MADE_QUEEN_TAKES_SHELTER_PAWN);

// Debug and sanitizer builds check the whole record (material, counts, piece lists,
// pawn key) after every makeMove and unmakeMove; the two hash keys are the caller's.
INLINE_ACROSS_FILES uint16_t makeMove(Move move, Position& position, uint32_t& changedCells, uint32_t& oldContents,
                                      int promotionPiece);
void unmakeMove(Position& position, const SavedTail& savedTail, uint32_t changedCells, uint32_t oldContents);
// Makes a legal move for good, a pawn reaching the last rank becoming promotionPiece (the
// two hash keys are not kept current): how readers of games and books follow a line.
void playLegalMove(Position& position, Move move, int promotionPiece);

// Called when a move would capture a king: the search reached an impossible position.
// Writes the error log ("errorlog.txt": the game's position and the one met) and ends the
// process with exit code 2. The game is the one engine control names at start-up.
[[noreturn]] void logImpossiblePosition(const Position& position, Move move);
void setErrorLogGame(const Position* game);
