#pragma once
// Moves in standard algebraic notation (SAN), as game files and databases write them:
// "e4", "exd5", "Nbd7", "R1e2", "Qh4xe1", "e8=Q+", "O-O", "Qh4#". The reader takes what
// people write too: castling with zeros ("0-0-0"), "e8Q" without the '=', the long form
// "Re4-e6", and check marks and "!" or "?" suffixes anywhere, which it passes over. The
// writer gives each move the shortest text that tells it from the other legal moves.

#include "board/position.h"
#include "movegen/move.h"

// The one legal move of the side to move that the text describes, or NO_MOVE when none
// or more than one fits. promotionPiece receives the piece a pawn becomes (QUEEN when
// none is named).
Move findSanMove(const Position& position, const char* text, int& promotionPiece);

// Room for the longest SAN move ("Qh4xe1#", "exd8=N#") and its NUL.
constexpr int SAN_TEXT_SIZE = 12;

// Writes in SAN the legal move of the side to move in position that goes the way move
// does (only its origin, a castling code for castling, and its destination are read);
// promotion is the piece a pawn reaching the last rank becomes. Returns the length of
// the text, or 0 with an empty text when no legal move goes that way.
int formatSan(const Position& position, Move move, int promotion, char* out);
