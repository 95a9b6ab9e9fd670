#pragma once
// Constant step lists and the geometry tables built once at start-up.

#include <cstdint>

#include "board/squares.h"

extern const int knightSteps[8];
extern const int kingSteps[8];
extern const int queenSteps[8];
extern const int rookSteps[4];
extern const int bishopSteps[4];

extern int32_t fileOf[128];  // a = 1 .. h = 8, 0 on border cells
extern int32_t rankOf[128];  // 1..8, 0 on border cells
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
inline bool isPlayable(int cell) { return isBoardCell(cell); }

// Builds the geometry tables: files and ranks of cells, the line direction between two
// cells, and which steps are king or knight contacts.
void initGeometry();
