#pragma once
// Move-path counting: the number of legal move sequences of a given length. Legality is
// decided exactly as the search decides it (evasions when in check, otherwise the pin
// test and the attack test on the king's destination), so perft checks the code the
// search relies on. The generators make queen promotions only; perft counts all four.

#include <cstdint>
#include <functional>

#include "board/position.h"
#include "movegen/move.h"

// checkInfo of the position's side to move must be supplied (findCheckers).
uint64_t perft(Position& position, int depth, int checkInfo);

// Calls visit(move, promotionPiece, count) for each legal root move (each promotion
// piece separately) and returns the total. depth >= 1.
uint64_t perftDivide(Position& position, int depth, const std::function<void(Move, int, uint64_t)>& visit);

// The legal moves of the side to move, as the search would accept them; returns the count.
int legalMoves(Position& position, int checkInfo, MoveList& list, Move* out);

// Coordinate text of a move as played in position ("e2e4", "e7e8n", castling as the
// king's origin and destination). out holds at least 6 characters.
void perftMoveText(const Position& position, Move move, int promotionPiece, char* out);
