#pragma once
// Legality questions about whole positions: is there any legal move, is this move legal.

#include "board/position.h"
#include "movegen/move.h"

constexpr int HAS_LEGAL_MOVE = 0;
constexpr int NO_MOVE_MATED = 1;
constexpr int NO_MOVE_STALEMATED = 2;

// HAS_LEGAL_MOVE, NO_MOVE_MATED (in check) or NO_MOVE_STALEMATED for side.
int legalMoveStatus(const Position& position, int side);
// The legal moves of the side to move in generation order (captures first). A pawn move
// to the last rank comes once as a queen promotion, or with underPromotions once for each
// piece it may become (queen, rook, bishop, knight), the piece in the promotion bits.
struct LegalMoveList {
  int count;
  Move moves[MOVE_ROOM];
};
void listLegalMoves(const Position& position, LegalMoveList& out, bool underPromotions);

// move itself (its promotion and marks) when a legal move of the side to move goes between
// the same cells, with the slot of the moving piece in this position's list; else NO_MOVE.
Move findLegalMove(const Position& position, Move move);
// The generator's own word for that legal move (its piece slot and marks), with the
// promotion piece of move; NO_MOVE when there is none. A move word from elsewhere (an
// older line, a test) may carry another slot, and only the generator's word is safe to make.
Move generatedLegalMove(const Position& position, Move move);
// The first legal move of the side to move in generation order, or NO_MOVE.
Move firstLegalMove(const Position& position);
