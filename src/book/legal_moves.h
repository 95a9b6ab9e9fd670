#pragma once
// The legal moves of the side to move in generation order (captures first), for the book
// builder's readers. Pawn moves to the last rank appear once, as queen promotions.

#include "board/position.h"
#include "movegen/move.h"

struct LegalMoves {
  int count;
  Move moves[MOVE_ROOM];
};

void listLegalMoves(const Position& position, LegalMoves& out);
// Makes a move on position with the given promotion piece (keys are not kept current).
void playBookMove(Position& position, Move move, int promotionPiece);
