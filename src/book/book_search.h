#pragma once
// The short search the book builder judges its lines with.

#include "board/position.h"

// Searches position to the given depth with the engine's own search, quietly, and returns
// the score from White's point of view.
int bookBuilderSearch(const Position& position, int depth);
