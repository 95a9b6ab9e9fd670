#pragma once
// Finding and playing the one legal move that fits a description given as coordinates.

#include "board/position.h"
#include "movegen/move.h"

// A move as the move-text readers describe it: files 0..7 and rows 0..7 (rank 8 down to
// rank 1), -1 when not given; fromFile may be a castling code 124..127 with toFile the
// king's destination cell. pieceCode is the moving piece when the origin is not given in
// full; promotion the piece type (BISHOP..QUEEN) a pawn reaching the last rank becomes.
struct MoveQuery {
  int fromFile = -1, fromRow = -1;
  int toFile = -1, toRow = -1;
  int pieceCode = PAWN;
  int promotion = QUEEN;
};

// Plays the legal move of the side to move that fits query on position and stores it in
// played; false when none fits (nothing changed then).
bool applyCoordinateMove(Position& position, const MoveQuery& query, Move& played);

// The destination of move, made from before, when it is an even trade of pieces (a
// capture of a piece worth about as much as the mover); else 0.
int tradeCellOf(const Position& before, Move move);
