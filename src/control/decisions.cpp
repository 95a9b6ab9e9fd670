/*
 * Turns the scores of successive engine moves into a resignation, a draw offer or a readiness to
 * accept a draw. Each call extends or resets streaks kept in the engine, so a single score decides
 * nothing. Resigning is tested first, then offering, and either one returns before the accept
 * streak is touched.
 */
#include "control/decisions.h"

#include <cstdlib>

#include "control/engine.h"

namespace {
constexpr int LOSING_SCORE = 680;
constexpr int RESIGN_MATERIAL_LEAD = 450;

// One side may resign when the other is far ahead with enough to win: a rook or queen
// or two pawns, and more pieces or a pawn.
bool opponentCanWin(const Position& p, int side) {
  if (side == WHITE)
    return p.blackMaterial - p.whiteMaterial > RESIGN_MATERIAL_LEAD &&
           (p.blackPieceCount > p.blackMinorCount || p.blackPawnCount >= 2) &&
           (p.blackPieceCount > p.whitePieceCount || p.blackPawnCount >= 1);
  return p.whiteMaterial - p.blackMaterial > RESIGN_MATERIAL_LEAD &&
         (p.whitePieceCount > p.whiteMinorCount || p.whitePawnCount >= 2) &&
         (p.whitePieceCount > p.blackPieceCount || p.whitePawnCount >= 1);
}
}  // namespace

GameDecision decideAfterMove(Engine& engine, int side, int score, int drawScore, const Position& game) {
  GameDecisions& g = engine.decisions;
  int& streak = side == WHITE ? g.whiteLosingStreak : g.blackLosingStreak;
  bool losing = side == WHITE ? score < -LOSING_SCORE : score > LOSING_SCORE;
  streak = losing ? streak + 1 : 0;
  // The fourth losing score in a row is the first that can resign; while material disagrees the
  // streak keeps growing, so a later move may resign at once.
  if (streak > 3 && engine.behaviour.resignEnabled && opponentCanWin(game, side)) {
    streak = -2;
    return GameDecision::RESIGN;
  }
  bool drawish = score == drawScore || std::abs(score) <= 2;
  bool lateOrLight = game.ply > 84 || (game.whiteMaterial <= 1400 && game.blackMaterial <= 1400);
  g.drawOfferStreak = drawish && lateOrLight ? g.drawOfferStreak + 1 : 0;
  if (g.drawOfferStreak > 4 && engine.behaviour.drawOffersEnabled) {
    g.drawAcceptable = 1;
    // From -3, eight more drawish moves in a row are needed for the next offer.
    g.drawOfferStreak = -3;
    return GameDecision::OFFER_DRAW;
  }
  g.drawAcceptable = 0;
  int opponent = engine.opponentSide;
  // White is content at or below the draw score, Black at or above it; with NEITHER_SIDE as
  // opponent the streak returns to 0.
  bool content = (opponent == BLACK && score <= drawScore) || (opponent == WHITE && score >= drawScore);
  g.drawAcceptStreak = content ? g.drawAcceptStreak + 1 : 0;
  if (g.drawAcceptStreak > 5 && (game.ply > 84 || (game.whiteMaterial <= 1100 && game.blackMaterial <= 1100)) &&
      game.whitePieceCount <= 2 && game.blackPieceCount <= 2)
    g.drawAcceptable = 1;
  return GameDecision::NONE;
}
