#pragma once
// Tests whether one side threatens to mate at once: an exact mate-in-one search over
// rook and queen moves at larger depths, a cheap queen-contact pattern near the leaves.

#include "board/position.h"
#include "movegen/move.h"

// Non-zero when White (Black) threatens mate: for depth > 4 the mating move, else 1.
int whiteThreatensMate(Position& position, int depth);
int blackThreatensMate(Position& position, int depth);
// The first rook or queen move of side that checkmates at once, or 0.
Move findMateInOne(Position& position, int side);
// 1 when side's queen can land, protected and unpinned, on the cell next to the enemy
// king at offset, and no other enemy piece guards that cell.
int queenContactMate(Position& position, int side, int offset);
