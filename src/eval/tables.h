#pragma once
// Piece-square tables, built once at start-up. pieceSquareTable[code][cell] is the
// positional worth of a piece on a cell; Black rows carry their own (negative) sign.

#include <cstdint>

extern int32_t pieceSquareTable[16][128];

void buildEvaluationTables();
