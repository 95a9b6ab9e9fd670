#pragma once
// Writing moves in standard algebraic notation (SAN), as game files and databases read
// them: "Nf3", "exd5", "Nbd7", "R1e2", "Qh4xe1", "e8=Q+", "O-O", "Qh4#". The game file
// writes its moves this way.

#include "board/position.h"
#include "movegen/move.h"

// Room for the longest SAN move ("Qh4xe1#", "exd8=N#") and its NUL.
constexpr int SAN_TEXT_SIZE = 12;

// Writes in SAN the legal move of the side to move in position that goes the way move
// does (only its origin, a castling code for castling, and its destination are read);
// promotion is the piece a pawn reaching the last rank becomes. Returns the length of
// the text, or 0 with an empty text when no legal move goes that way.
int formatSan(const Position& position, Move move, int promotion, char* out);
