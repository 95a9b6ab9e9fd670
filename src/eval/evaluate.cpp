#include "eval/evaluate.h"

// Material and piece-square placement only, until the full evaluation lands.
int16_t evaluate(Position& position, int alpha, int beta) {
  (void)alpha;
  (void)beta;
  return static_cast<int16_t>(position.materialBalance + position.pieceSquareSum);
}
