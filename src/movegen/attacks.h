#pragma once
// Attack and check tests on the mailbox board.

#include "board/position.h"
#include "movegen/move.h"

int rayFirstPiece(const Position& position, int cell, int step);
int attackedByWhite(const Position& position, int cell);
int attackedByBlack(const Position& position, int cell);
// side owns the cell; true when the enemy king stands next to it or another enemy piece attacks it.
int isAttacked(const Position& position, int cell, int side);
int inCheck(const Position& position, int side);
// The pin test for a non-king move of side: 1 when the move uncovers side's king.
int leavesKingExposed(Position& position, Move move, int side);
// 0, the cell of the single checking piece, or DOUBLE_CHECK, for a move not yet made.
int givesCheck(int side, Move move, Position& position);
// checkInfo of the side to move: 0, the checker's cell, or DOUBLE_CHECK.
int findCheckers(Position& position);
