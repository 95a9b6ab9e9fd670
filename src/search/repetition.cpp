#include "search/repetition.h"

#include "movegen/fen.h"
#include "search/inputs.h"
#include "board/keys.h"

uint32_t repetitionKeys[REPETITION_ROOM];

namespace {
constexpr int OPENING_CONTEMPT = -20;
constexpr int SIMPLIFIED_BONUS = 28;

uint32_t keyFromScratch(const Position& position) {
  Position copy = position;
  copy.indexKey = computeIndexKey(position);
  return hashIndexKey(copy);
}
}  // namespace

void recordRepetitionKey(const Position& position) {
  if (position.ply < REPETITION_ROOM) repetitionKeys[position.ply] = keyFromScratch(position);
}

int countPositionRepetitions(const Position& position) {
  return countRepetitions(position, keyFromScratch(position));
}

int computeDrawScore(const Position& root) {
  int d = 0;
  if (root.ply < 60) {
    Position start;
    setStartPosition(start);
    if (positionsEqual(searchInputs.gameStartPosition, start)) d = OPENING_CONTEMPT;
  }
  if ((root.ply > 120 && root.whitePieceCount < 3 && root.blackPieceCount < 3) ||
      (root.whitePieceCount < 2 && root.blackPieceCount < 2))
    d = SIMPLIFIED_BONUS;
  if (root.sideToMove == BLACK) d = -d;
  return d;
}
