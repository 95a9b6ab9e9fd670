#pragma once
// Making and unmaking moves in place. makeMove keeps every field but the two hash keys
// current and reports the cells it changed, so that the caller can update its keys and
// take the move back from a saved copy of the record's tail.

#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"

// Result codes: 0 castling, 22..99 an even trade on that cell, or one of these.
constexpr int MADE_CAPTURE = 30990;
constexpr int MADE_PAWN_CAPTURE = 30991;
constexpr int MADE_KING_TAKES_ON_H = 30994;
constexpr int MADE_EN_PASSANT = 30995;
constexpr int MADE_QUIET = 30996;
constexpr int MADE_LAST_PIECE_CAPTURE = 30999;
constexpr int MADE_PAWN_TO_SEVENTH = 31002;
constexpr int MADE_PAWN_TO_SIXTH = 31003;
constexpr int MADE_QUEEN_TAKES_SHELTER_PAWN = 31004;

uint16_t makeMove(Move move, Position& position, uint32_t& changedCells, uint32_t& oldContents,
                  int promotionPiece);
void unmakeMove(Position& position, const SavedTail& savedTail, uint32_t changedCells, uint32_t oldContents);

// Called when a move would capture a king: the search reached an impossible position.
// Writes the error log and ends the process with exit code 2.
[[noreturn]] void logImpossiblePosition(const Position& position, Move move);
