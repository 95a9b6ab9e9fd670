/*
 * Supplies the step lists and lookup tables that turn line, contact and edge questions into a
 * single index. A step of 1 goes one file up and a step of 10 one rank down. The edge steps are
 * fixed at compile time, but the direction and contact tables hold only zeros until initGeometry
 * has run, so it must come before any lookup in them.
 */
#include "movegen/geometry.h"

#include <cstring>
#include <initializer_list>

const int knightSteps[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
const int kingSteps[8] = {1, 9, 10, 11, -1, -9, -10, -11};
const int queenSteps[8] = {1, -1, 9, -9, -10, 10, -11, 11};
const int rookSteps[4] = {1, -1, -10, 10};
const int bishopSteps[4] = {9, -9, -11, 11};

int8_t directionTable[128 * 128];

namespace {
int32_t kingAdjacentStore[255];
int32_t knightAdjacentStore[255];
int32_t contactCheckStore[255];

// Points from a rim cell towards the interior, diagonally at a corner: cell 22 (file 1, rank 8)
// gives 11, leading to 33. Interior and off-board cells give 0.
constexpr int16_t edgeStepFor(int cell) {
  if (!isBoardCell(cell)) return 0;
  int file = cellFile(cell) - 1, row = 8 - cellRank(cell);
  if (row == 0) return file == 0 ? 11 : file == 7 ? 9 : 10;
  if (row == 7) return file == 0 ? -9 : file == 7 ? -11 : -10;
  if (file == 0) return 1;
  if (file == 7) return -1;
  return 0;
}

struct EdgeTable {
  int16_t values[128];
  constexpr EdgeTable() : values() {
    for (int c = 0; c < 128; ++c) values[c] = edgeStepFor(c);
  }
};
constexpr EdgeTable edgeTable;
}  // namespace

const int16_t edgeStep[128] = {
#define E(c) edgeTable.values[c]
#define E8(c) E(c), E(c + 1), E(c + 2), E(c + 3), E(c + 4), E(c + 5), E(c + 6), E(c + 7)
    E8(0),  E8(8),  E8(16), E8(24), E8(32),  E8(40),  E8(48), E8(56), E8(64),
    E8(72), E8(80), E8(88), E8(96), E8(104), E8(112), E8(120)
#undef E8
#undef E
};

// Shifted to the middle so that negative differences index validly: -127 reads element 0, 127
// element 254.
const int32_t* const kingAdjacent = kingAdjacentStore + 127;
const int32_t* const knightAdjacent = knightAdjacentStore + 127;
const int32_t* const contactCheck = contactCheckStore + 127;

void initGeometry() {
  std::memset(directionTable, 0, sizeof(directionTable));
  std::memset(kingAdjacentStore, 0, sizeof(kingAdjacentStore));
  std::memset(knightAdjacentStore, 0, sizeof(knightAdjacentStore));
  std::memset(contactCheckStore, 0, sizeof(contactCheckStore));
  for (int step : {1, 9, 10, 11}) {
    kingAdjacentStore[127 + step] = kingAdjacentStore[127 - step] = 1;
  }
  for (int step : {8, 12, 19, 21}) {
    knightAdjacentStore[127 + step] = knightAdjacentStore[127 - step] = 1;
  }
  // Needs both loops above finished, as it merges their results.
  for (int d = 0; d < 255; ++d) contactCheckStore[d] = kingAdjacentStore[d] | knightAdjacentStore[d];

  for (int i = 22; i <= 99; ++i) {
    if (!isBoardCell(i)) continue;
    for (int j = 22; j <= 99; ++j) {
      if (!isBoardCell(j) || i == j) continue;
      int fi = cellFile(i), fj = cellFile(j), ri = cellRank(i), rj = cellRank(j);
      int step = 0;
      // Along step 11 the file rises as the rank falls, so their sum stays constant; along step 9
      // both fall together, so their difference does.
      if (ri == rj)
        step = 1;
      else if (fi == fj)
        step = 10;
      else if (ri + fi == rj + fj)
        step = 11;
      else if (fi - ri == fj - rj)
        step = 9;
      // The sign follows cell order: origin 22 to target 99 stores 11, the reverse -11. Unaligned
      // pairs keep the 0 from memset.
      if (step != 0) directionTable[j * 128 + i] = static_cast<int8_t>(j > i ? step : -step);
    }
  }
}
