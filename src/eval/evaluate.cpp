#include "eval/evaluate.h"

#include "eval/pawns.h"
#include "eval/terms.h"

namespace {

// Bonus for trading down when ahead, by the number of pieces left on the board.
constexpr int TRADE_BONUS[36] = {36, 36, 36, 36, 34, 32, 24, 16, 12, 8, 4, 2};

}  // namespace

int16_t roundEvaluation(int score) {
  // Scores far from zero are kept to multiples of four so that small positional noise
  // does not make the search switch between nearly equal moves.
  int16_t value = static_cast<int16_t>(score);
  if (value > 4 || value < -4) value = static_cast<int16_t>(value & ~3);
  return value;
}

int materialImbalance(const Position& position) {
  int w = position.whitePieceCount + (position.whiteList[QUEEN_SLOT] != EMPTY_SLOT ? 1 : 0);
  int b = position.blackPieceCount + (position.blackList[QUEEN_SLOT] != EMPTY_SLOT ? 1 : 0);
  int result = w > b ? 70 : w < b ? -70 : 0;
  if (position.materialBalance > 178 && position.whitePawnCount > position.blackPawnCount) result += TRADE_BONUS[w + b];
  if (position.materialBalance < -178 && position.blackPawnCount > position.whitePawnCount)
    result -= TRADE_BONUS[w + b];
  return result;
}

namespace {

// The evaluation with the pawn entry kept in slot: a slot of a thread's pawn cache, or a
// caller's own entry.
inline __attribute__((always_inline)) int16_t evaluateWithSlot(Position& position, int alpha, int beta, PawnEntry& slot,
                                                               const EvalSettings& settings) {
  const Position& p = position;
  int score = p.materialBalance + materialImbalance(p);
  int wk = p.whiteList[KING_SLOT], bk = p.blackList[KING_SLOT];
  if (p.whitePawnCount + p.blackPawnCount == 0) return static_cast<int16_t>(evaluateNoPawns(p, wk, bk, score));

  if (slot.key != p.pawnKey) evaluatePawns(p, slot);
  const PawnEntry entry = slot;

  if (p.whitePieceCount + p.blackPieceCount == 0)
    return static_cast<int16_t>(evaluatePawnEnding(p, score, wk, bk, entry));

  int whiteNonPawn = p.whiteMaterial - 100 * p.whitePawnCount;
  int blackNonPawn = p.blackMaterial - 100 * p.blackPawnCount;
  // The shelter and attack values the terms pass on to each other live in the context.
  const EvalContext context{p, entry, settings, wk, bk, whiteNonPawn, blackNonPawn, EvalScratch{}};

  score += entry.structureScore;
  evaluateTrappedBishops(p, score);
  score += p.pieceSquareSum;

  // With pieces on the board the remaining terms cannot swing the score this far.
  if (whiteNonPawn > 1000 || blackNonPawn > 1000) {
    if (score + 475 < alpha) return static_cast<int16_t>(score + 200);
    if (score - 475 > beta) return static_cast<int16_t>(score - 200);
  }

  evaluateSeventhRank(context, score);
  if (p.whitePieceCount <= 1 && p.blackPieceCount <= 1)
    return static_cast<int16_t>(evaluateLightEnding(p, score, wk, bk, entry, whiteNonPawn, blackNonPawn));

  bool endgame = whiteNonPawn <= 1470 && blackNonPawn <= 1470;
  if (endgame) evaluateEndgamePassers(context, score);
  score += entry.passerScore;

  if (p.whitePawnCount == 0 && score >= 0 && scaleWhiteWithoutPawns(p, score)) return static_cast<int16_t>(score);
  if (p.blackPawnCount == 0 && score <= 0 && scaleBlackWithoutPawns(p, score)) return static_cast<int16_t>(score);

  if (score + 180 < alpha) return static_cast<int16_t>(score + 60);
  if (score - 180 > beta) return static_cast<int16_t>(score - 60);

  if (!endgame) evaluateMiddlegamePassers(context, score);
  evaluateKingShelter(context, score);
  context.scratch.whiteAttack = context.scratch.blackAttack = 0;
  evaluateRooks(context, score);
  evaluateQueens(context, score);
  evaluateMinorPieces(context, score);
  if (whiteNonPawn > 1050 || blackNonPawn > 1050)
    evaluateKingAttack(context, score);
  else
    scaleOppositeBishops(context, score);
  return roundEvaluation(score);
}

}  // namespace

INLINE_ACROSS_FILES int16_t evaluate(Position& position, int alpha, int beta, PawnCache& cache,
                                     const EvalSettings& settings) {
  return evaluateWithSlot(position, alpha, beta, pawnCacheSlot(cache, position.pawnKey), settings);
}

int16_t evaluateApart(Position& position, int alpha, int beta, const EvalSettings& settings) {
  PawnEntry own{};
  own.key = ~position.pawnKey;  // never a hit: the entry is computed afresh
  return evaluateWithSlot(position, alpha, beta, own, settings);
}
