#pragma once
// Reading moves in standard algebraic notation (SAN), as game files write them: "e4",
// "exd5", "Nbd7", "R1e2", "Qh4xe1", "e8=Q+", "O-O", "0-0-0" (check marks, "!" and "?"
// suffixes are ignored). Used by the book builder on games in PGN.

#include "board/position.h"
#include "movegen/move.h"

// The one legal move of the side to move that the text describes, or NO_MOVE when none
// or more than one fits. promotionPiece receives the piece a pawn becomes (QUEEN when
// none is named).
Move findSanMove(const Position& position, const char* text, int& promotionPiece);
