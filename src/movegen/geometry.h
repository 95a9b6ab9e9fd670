#pragma once
// Constant step lists and the geometry tables built once at start-up.

#include <cstdint>

#include "board/squares.h"

extern const int knightSteps[8];
extern const int kingSteps[8];
extern const int queenSteps[8];
extern const int rookSteps[4];
extern const int bishopSteps[4];

extern const int16_t edgeStep[128];

// directionTable[target * 128 + origin]: the step leading from origin towards target
// along a line, 0 when they share none.
extern int8_t directionTable[128 * 128];
// Indexed by the difference of two cells, -127..127.
extern const int32_t* const kingAdjacent;
extern const int32_t* const knightAdjacent;
extern const int32_t* const contactCheck;

inline bool isOrthogonalStep(int step) { return step == 1 || step == -1 || step == 10 || step == -10; }
inline bool isDiagonalStep(int step) { return step == 9 || step == -9 || step == 11 || step == -11; }

// Builds the geometry tables: the line direction between two cells, and which steps are
// king or knight contacts. A cell's file and rank are board/squares.h's cellFile and
// cellRank.
void initGeometry();
