#pragma once
// Move generators. Full and capture generation are pseudo-legal (castling excepted);
// evasion generation gives exactly the legal replies to a check. Every pawn move
// carries promotion bits 3 (a queen), so a pawn reaching the last rank becomes a queen.

#include "board/position.h"
#include "movegen/move.h"

MoveList& generateWhiteMoves(Position& position, MoveList& list);
MoveList& generateBlackMoves(Position& position, MoveList& list);
// Sets checkInfo to inCheck (1 or 0), then generates all moves of side.
MoveList& generateMoves(MoveList& list, Position& position, int side);
MoveList& generateWhiteCaptures(Position& position, MoveList& list);
MoveList& generateBlackCaptures(Position& position, MoveList& list);
// checkInfo must hold the checking piece's cell or DOUBLE_CHECK.
MoveList& generateWhiteEvasions(Position& position, MoveList& list);
MoveList& generateBlackEvasions(Position& position, MoveList& list);
// Moves of the two castling rooks and the queen (slots 12, 13, 14).
MoveList& generateWhiteHeavyMoves(MoveList& list, Position& position);
MoveList& generateBlackHeavyMoves(MoveList& list, Position& position);

enum FindMode { FIND_BLOCK = 0, FIND_CAPTURE = 1, FIND_CHECKERS = 2 };
// Pieces of side (kings excepted) that can move to cell; appends to the list without
// clearing it. Block and capture modes drop moves that would uncover side's king.
void findMovesToCell(Position& position, int cell, MoveList& list, int side, FindMode mode);
