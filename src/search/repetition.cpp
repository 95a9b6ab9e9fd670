#include "search/repetition.h"

#include "board/keys.h"

namespace {
constexpr int OPENING_CONTEMPT = -20;
constexpr int SIMPLIFIED_BONUS = 28;
}  // namespace

void copyGameHistory(const Position& root, const uint32_t* history, uint32_t* keys) {
  // The scan of countRepetitions starts one below the last irreversible move at most.
  int first = root.lastIrreversible > 0 ? root.lastIrreversible - 1 : 0;
  int end = root.ply < REPETITION_ROOM ? root.ply : REPETITION_ROOM;
  for (int i = first; i < end; ++i) keys[i] = history[i];
}

int computeDrawScore(const Position& root, bool standardStart) {
  int d = 0;
  // Early in a game from the standard start, a draw is worth a little less than nothing.
  if (root.ply < 60 && standardStart) d = OPENING_CONTEMPT;
  if ((root.ply > 120 && root.whitePieceCount < 3 && root.blackPieceCount < 3) ||
      (root.whitePieceCount < 2 && root.blackPieceCount < 2))
    d = SIMPLIFIED_BONUS;
  if (root.sideToMove == BLACK) d = -d;
  return d;
}
