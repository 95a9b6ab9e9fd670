#pragma once
// The static evaluation: a score in centipawns from White's point of view.

#include <cstdint>

#include "board/position.h"

// alpha and beta (White's terms) are used only for the lazy exits.
int16_t evaluate(Position& position, int alpha, int beta);
// The same value for a thread beside the search (the input thread): it neither reads nor
// writes the search's pawn cache, and the evaluation's scratch values are per thread.
int16_t evaluateApart(Position& position, int alpha, int beta);
