// Passed pawn terms that depend on more than the pawns: the kings' distances, pieces
// blocking the pawn's path and rooks behind or in front of it.

#include "eval/tables.h"
#include "eval/terms.h"
#include "movegen/geometry.h"

namespace {

// By relative rank.
constexpr int PASSER_KING_SUPPORT[9] = {0, 0, 0, 0, 0, 45, 75, 100, 0};
// By how far the enemy king lags behind the pawn.
constexpr int PASSER_KING_FAR[9] = {0, 0, 2, 12, 20, 28, 36, 40, 44};

int max(int a, int b) { return a > b ? a : b; }

// +21 for each own rook behind the pawn on its file, pushing it; with frontPenalty,
// -21 for each own rook in front of it, where it only gets in the way. behindStep is
// the step from the pawn towards the cells behind it.
int rookBehind(const uint8_t* list, int pawn, int behindStep, bool frontPenalty) {
  int v = 0;
  for (int slot = QUEENSIDE_ROOK_SLOT; slot <= KINGSIDE_ROOK_SLOT; ++slot) {
    int rook = list[slot];
    if (rook == EMPTY_SLOT) continue;
    int step = directionTable[pawn * 128 + rook];
    if (step == -behindStep) v += 21;
    if (frontPenalty && step == behindStep) v -= 21;
  }
  return v;
}

void passers(const EvalContext& context, int& score, bool endgame) {
  const Position& p = context.position;
  const PawnEntry& e = context.entry;
  int wk = context.wk, bk = context.bk;
  for (int i = 0; i < 4 && e.blackPassers[i] != 0; ++i) {
    int c = e.blackPassers[i], r = cellRank(c);
    if (endgame) {
      int lead = max(cellRank(wk) - r, absolute(cellFile(wk) - cellFile(c)));
      if (r <= 4 && cellRank(bk) <= r + 1 && absolute(cellFile(bk) - cellFile(c)) <= 1)
        score -= lead >= 2 ? PASSER_KING_SUPPORT[9 - r] : PASSER_KING_SUPPORT[9 - r] >> 1;
      else
        score -= PASSER_KING_FAR[lead] >> 1;
    }
    if (blocksBlackPawn(p.board[c + 10])) score += PASSER_BLOCKED[9 - r];
    // A Black rook stands behind a Black pawn when the step from the rook towards
    // the pawn is +10.
    score -= rookBehind(p.blackList, c, -10, endgame);
  }
  for (int i = 0; i < 4 && e.whitePassers[i] != 0; ++i) {
    int c = e.whitePassers[i], r = cellRank(c);
    if (endgame) {
      int lead = max(r - cellRank(bk), absolute(cellFile(bk) - cellFile(c)));
      if (r >= 5 && cellRank(wk) >= r - 1 && absolute(cellFile(wk) - cellFile(c)) <= 1)
        score += lead >= 2 ? PASSER_KING_SUPPORT[r] : PASSER_KING_SUPPORT[r] >> 1;
      else
        score += PASSER_KING_FAR[lead] >> 1;
    }
    if (blocksWhitePawn(p.board[c - 10])) score -= PASSER_BLOCKED[r];
    score += rookBehind(p.whiteList, c, 10, endgame);
  }
}

}  // namespace

void evaluateEndgamePassers(const EvalContext& context, int& score) { passers(context, score, true); }

void evaluateMiddlegamePassers(const EvalContext& context, int& score) { passers(context, score, false); }
