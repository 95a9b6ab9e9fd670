#pragma once
// The static evaluation: a score in centipawns from White's point of view.

#include <cstdint>

#include "board/position.h"

// alpha and beta (White's terms) are used only for the lazy exits.
int16_t evaluate(Position& position, int alpha, int beta);
