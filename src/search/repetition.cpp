#include "search/repetition.h"

#include "movegen/fen.h"
#include "search/inputs.h"
#include "board/keys.h"

uint32_t gameRepetitionKeys[REPETITION_ROOM];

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
  if (position.ply < REPETITION_ROOM) gameRepetitionKeys[position.ply] = keyFromScratch(position);
}

void copyGameHistory(const Position& root, uint32_t* keys) {
  // The scan of countRepetitions starts one below the last irreversible move at most.
  int first = root.lastIrreversible > 0 ? root.lastIrreversible - 1 : 0;
  int end = root.ply < REPETITION_ROOM ? root.ply : REPETITION_ROOM;
  for (int i = first; i < end; ++i) keys[i] = gameRepetitionKeys[i];
}

int countPositionRepetitions(const Position& position) {
  return countRepetitions(gameRepetitionKeys, position, keyFromScratch(position));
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
