// The king's pawn shelter (or its centralisation once the heavy pieces are gone) and
// the attack on each king by the enemy pieces.

#include "eval/evaluate.h"
#include "eval/tables.h"
#include "eval/terms.h"

namespace {

constexpr int KING_SHELTER_BASE = -14;

// How well the pawns in front of a king cover it: the three files around the king, one
// or two ranks ahead. toward is -10 for White (rank up), +10 for Black.
int shelter(const uint8_t* b, int king, int toward, int pawn) {
  int s = KING_SHELTER_BASE;
  if (b[king + toward] == pawn)
    s = 0;
  else if (b[king + 2 * toward] == pawn)
    s = -4;
  // The two neighbouring files: the pawn right in front diagonally is worth most.
  for (int side = -1; side <= 1; side += 2) {
    if (b[king + toward + side] == pawn)
      s += 11;
    else if (b[king + 2 * toward + side] == pawn || b[king + side] == pawn)
      s += 8;
  }
  return s < 18 ? s : 18;
}

}  // namespace

void evaluateKingShelter(const EvalContext& context, int& score) {
  const Position& p = context.position;
  const PawnEntry& e = context.entry;
  int wk = context.wk, bk = context.bk;
  if (context.whiteNonPawn > 1460 || context.blackNonPawn > 1460) {
    context.scratch.whiteShelter = context.scratch.blackShelter = 1;
    int wings = (cellFile(wk) < 5 ? 1 : 0) + (cellFile(bk) < 5 ? 2 : 0);
    if (context.whiteNonPawn > 1840 || context.blackNonPawn > 1840)
      score += e.shelterScore[wings];
    else
      score += (e.shelterScore[wings] + e.endgameScore) >> 1;

    // The shelter counts once the king has settled: castled or given up castling.
    bool chess960 = context.settings.chess960;
    if (p.whiteCastle >= 3 || chess960) {
      int s = shelter(p.board, wk, -10, WHITE_PAWN);
      if (cellRank(wk) > 2) s -= 10;
      context.scratch.whiteShelter = s;
      if (context.blackNonPawn > 2350 && cellRank(wk) == 1)
        score += s + (s >> 2);
      else if (context.blackNonPawn > 1850)
        score += s;
      else
        score += s >> 1;
    }
    if (p.blackCastle >= 3 || chess960) {
      int s = shelter(p.board, bk, 10, BLACK_PAWN);
      if (cellRank(bk) < 7) s -= 10;
      context.scratch.blackShelter = s;
      if (context.whiteNonPawn > 2350 && cellRank(bk) == 8)
        score -= s + (s >> 2);
      else if (context.whiteNonPawn > 1850)
        score -= s;
      else
        score -= s >> 1;
    }
  } else {
    context.scratch.whiteShelter = context.scratch.blackShelter = 14;
    score += e.endgameScore + KING_CENTRE[wk] - KING_CENTRE[bk];
    // An outside passed pawn decoys the enemy king.
    if ((e.flags & WHITE_FAR_OUTSIDE) && !(e.flags & BLACK_OUTSIDE) && p.whitePawnCount > 1) score += 32;
    if ((e.flags & BLACK_FAR_OUTSIDE) && !(e.flags & WHITE_OUTSIDE) && p.blackPawnCount > 1) score -= 32;
  }
}

void evaluateKingAttack(const EvalContext& context, int& score) {
  int whiteAttack = context.scratch.whiteAttack, blackAttack = context.scratch.blackAttack;
  // An attack is worth half as much again against a king without pawn cover.
  if (context.whiteNonPawn > 2000 && context.scratch.blackShelter <= 0)
    score += whiteAttack + (whiteAttack >> 1);
  else if (context.whiteNonPawn > 1050)
    score += whiteAttack;
  if (context.blackNonPawn > 2000 && context.scratch.whiteShelter <= 0)
    score -= blackAttack + (blackAttack >> 1);
  else if (context.blackNonPawn > 1050)
    score -= blackAttack;

  // The king's own placement matters while the enemy still has heavy pieces.
  if (context.blackNonPawn > 2600)
    score += pieceSquareTable[WHITE_KING][context.wk];
  else if (context.blackNonPawn > 1800)
    score += pieceSquareTable[WHITE_KING][context.wk] >> 1;
  if (context.whiteNonPawn > 2600)
    score += pieceSquareTable[BLACK_KING][context.bk];
  else if (context.whiteNonPawn > 1800)
    score += pieceSquareTable[BLACK_KING][context.bk] >> 1;
}
