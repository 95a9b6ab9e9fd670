// Endgames with special material: no pawns at all, kings and pawns only, a side ahead
// without pawns, and rook and bishop each with bishops of opposite colours.

#include "bitbase/bitbase.h"
#include "eval/tables.h"
#include "eval/terms.h"

namespace {

// 0 in the centre, most negative in the corners: drives a lone king to the edge.
// clang-format off
constexpr CellTable EDGE_DISTANCE = cellTable({
    -45, -38, -30, -28, -28, -30, -38, -45,  //
    -38, -28, -20, -18, -18, -20, -28, -38,  //
    -30, -22, -15, -10, -10, -15, -22, -30,  //
    -28, -18, -10, 0,   0,   -10, -18, -28,  //
    -28, -18, -10, 0,   0,   -10, -18, -28,  //
    -30, -22, -15, -10, -10, -15, -22, -30,  //
    -38, -28, -20, -18, -18, -20, -28, -38,  //
    -45, -38, -30, -28, -28, -30, -38, -45});

// Bishop and knight mate only in a corner of the bishop's colour; high in the light
// corners a8 and h1 (mirrored for a dark-squared bishop).
constexpr CellTable BN_CORNER = cellTable({
    72, 62, 52, 42, 32, 22, 12, 5,   //
    62, 50, 40, 28, 20, 10, 5,  12,  //
    52, 40, 26, 20, 10, 0,  10, 22,  //
    42, 28, 20, 0,  -5, 10, 18, 32,  //
    32, 20, 10, -5, 0,  16, 28, 42,  //
    22, 8,  0,  10, 16, 26, 40, 52,  //
    12, 5,  10, 18, 28, 40, 50, 62,  //
    5,  12, 22, 32, 42, 52, 62, 72});
// clang-format on

int knightCell(const uint8_t* list) {
  return list[FIRST_KNIGHT_SLOT] != EMPTY_SLOT ? list[FIRST_KNIGHT_SLOT] : list[FIRST_KNIGHT_SLOT + 1];
}

// How hard it is to mate a bare king with a bishop (and knight): the corner of the
// bishop's colour is where the mate happens.
int cornerDrive(const uint8_t* list, int loneKing) {
  int bishop = list[FIRST_BISHOP_SLOT + 1] != EMPTY_SLOT ? list[FIRST_BISHOP_SLOT + 1] : list[FIRST_BISHOP_SLOT];
  int corner = SQUARE_COLOUR[bishop] == LIGHT_SQUARE ? BN_CORNER[loneKing] : BN_CORNER[mirrorCell(loneKing)];
  return 3 * corner + 50;
}

}  // namespace

int evaluateNoPawns(const Position& position, int wk, int bk, int score) {
  const Position& p = position;
  int mb = p.materialBalance;
  // A single minor piece cannot win.
  if (mb <= 0 && p.blackPieceCount <= 1 && p.blackPieceCount == p.blackMinorCount) return 0;
  if (mb >= 0 && p.whitePieceCount <= 1 && p.whitePieceCount == p.whiteMinorCount) return 0;

  if (p.blackPieceCount == 0) {
    if (p.whitePieceCount == 2 && p.whiteMinorCount == 2) {
      if (p.whiteMaterial == TWO_KNIGHTS) return 1;
      score += cornerDrive(p.whiteList, bk);
    } else {
      score += 300 - 2 * EDGE_DISTANCE[bk];
    }
    return score - 8 * distance(wk, bk);
  }
  if (p.whitePieceCount == 0) {
    if (p.blackPieceCount == 2 && p.blackMinorCount == 2) {
      if (p.blackMaterial == TWO_KNIGHTS) return -1;
      score -= cornerDrive(p.blackList, wk);
    } else {
      score -= 300 - 2 * EDGE_DISTANCE[wk];
    }
    return score + 8 * distance(wk, bk);
  }

  if (mb > 40 || mb < -40) {
    // The stronger side brings its king closer; both kings want the centre.
    if (mb > 40) score -= 16 * distance(wk, bk);
    if (mb < -40) score += 16 * distance(wk, bk);
    score += (KING_CENTRE[wk] + (KING_CENTRE[wk] >> 1)) - (KING_CENTRE[bk] + (KING_CENTRE[bk] >> 1));
  }
  if (score > 0) {
    if (p.whiteMaterial == TWO_KNIGHTS) return 1;
    if (p.whitePieceCount == p.blackPieceCount + 1 && p.whiteMinorCount == p.blackMinorCount + 1 && mb < 400) {
      // Up by a minor piece only: usually not enough without pawns.
      if (p.whitePieceCount > 2)
        score >>= 1;
      else if (p.whiteMaterial == ROOK_AND_BISHOP || p.whiteMaterial > QUEEN_MATERIAL || mb == 349)
        score >>= 2;
      else
        score >>= 3;
    }
    if (p.whiteMaterial == ROOK_MATERIAL && p.blackPieceCount == 1) {
      // Rook against a minor piece: drawn unless the defender's king and knight separate.
      if (p.blackMaterial == KNIGHT_MATERIAL) return (score + 16 * distance(bk, knightCell(p.blackList))) >> 2;
      score = (score >> 3) + (score >> 4);
    }
    return score;
  }
  if (p.blackMaterial == TWO_KNIGHTS) return -1;
  if (p.blackPieceCount == p.whitePieceCount + 1 && p.blackMinorCount == p.whiteMinorCount + 1 && mb > -400) {
    if (p.blackPieceCount > 2)
      score >>= 1;
    else if (p.blackMaterial == ROOK_AND_BISHOP || p.blackMaterial > QUEEN_MATERIAL || mb == -349)
      score >>= 2;
    else
      score >>= 3;
  }
  if (p.blackMaterial == ROOK_MATERIAL && p.whitePieceCount == 1) {
    if (p.whiteMaterial == KNIGHT_MATERIAL) return (score - 16 * distance(wk, knightCell(p.whiteList))) >> 2;
    score = (score >> 3) + (score >> 4);
  }
  return score;
}

int kingsAgainstPawnSpan(const Position& position, int wk, int bk, const PawnEntry& entry) {
  int wf = cellFile(wk), bf = cellFile(bk), lo = entry.minFile, hi = entry.maxFile;
  int w = position.sideToMove == WHITE ? 1 : 0;
  int t = 0;
  if ((wf + 1 < lo && absolute(bf - lo) + w < absolute(wf - lo)) ||
      (wf - 1 > hi && absolute(bf - hi) + w < absolute(wf - hi)))
    t = 1;
  if ((bf + 1 < lo && absolute(wf - lo) + 1 - w < absolute(bf - lo)) ||
      (bf - 1 > hi && absolute(wf - hi) + 1 - w < absolute(bf - hi)))
    t -= 1;
  return t;
}

int evaluatePawnEnding(const Position& position, int score, int wk, int bk, const PawnEntry& entry) {
  const Position& p = position;
  const PawnEntry& e = entry;
  score += (e.structureScore >> 1) + (e.structureScore >> 2) + e.endgameScore + (e.passerScore >> 2);
  if (probePawnEnding(p, score, wk, bk)) {
    // Known result: prefer the win with the king further up the board.
    if (score > 0) score += 4 * cellRank(wk);
    if (score < 0) score += 4 * cellRank(bk) - 36;
    return score;
  }
  score += (KING_CENTRE[wk] - KING_CENTRE[bk]) >> 2;
  if (p.blackPawnCount == 0) score += 100;
  if (p.whitePawnCount == 0) score -= 100;
  if (pawnRace(p, score, wk, bk, e) != 0) return score;

  bool whiteOutside = e.flags & WHITE_OUTSIDE, blackOutside = e.flags & BLACK_OUTSIDE;
  if (whiteOutside && !blackOutside) {
    score += 110;
  } else if (blackOutside && !whiteOutside) {
    score -= 110;
  } else {
    int t = kingsAgainstPawnSpan(p, wk, bk, e);
    if (t == 1)
      score -= 100;
    else if (t == -1)
      score += 100;
    else if (p.blackPawnCount < p.whitePawnCount)
      score += 25;
    else if (p.blackPawnCount > p.whitePawnCount)
      score -= 25;
  }

  // Rook pawns only: the defending king in the corner holds the draw.
  if (score > 0) {
    if (e.flags & WHITE_ALL_A_FILE) {
      if (CORNER_ZONE[bk] == 1) return 0;
      if (distance(bk, A8) <= distance(wk, A8) + 1) score >>= 1;
    }
    if (e.flags & WHITE_ALL_H_FILE) {
      if (CORNER_ZONE[bk] == 2) return 0;
      if (distance(bk, H8) <= distance(wk, H8) + 1) score >>= 1;
    }
  } else {
    if (e.flags & BLACK_ALL_A_FILE) {
      if (CORNER_ZONE[wk] == 3) return 0;
      if (distance(wk, A1) <= distance(bk, A1) + 1) score >>= 1;
    }
    if (e.flags & BLACK_ALL_H_FILE) {
      if (CORNER_ZONE[wk] == 4) return 0;
      if (distance(wk, H1) <= distance(bk, H1) + 1) score >>= 1;
    }
  }
  return score;
}

namespace {

// The fewest moves to promotion among one side's unstoppable passers (10 when none),
// looking at the first four passers. forward is -10 for White, +10 for Black.
int bestRunner(const uint8_t* passers, int ownKing, int enemyKing, int forward, int enemyToMove) {
  int best = 10;
  int firstFile = 0, firstN = 0, lastFile = 0, n = 0, examined = 0;
  for (int k = 0; k < 4 && passers[k] != 0; ++k, ++examined) {
    int c = passers[k];
    int raw = forward < 0 ? 8 - cellRank(c) : cellRank(c) - 1;
    n = raw < 5 ? raw : 5;  // the double step
    if (k == 0) {
      firstFile = cellFile(c);
      firstN = n;
    } else {
      lastFile = cellFile(c);
    }
    int promotion = forward < 0 ? whitePromotionCell(c) : blackPromotionCell(c);
    int t = distance(promotion, enemyKing), u = distance(promotion, ownKing);
    // The own king in front of the pawn costs it a move.
    bool kingInFront = cellFile(ownKing) == cellFile(c) && (forward < 0 ? ownKing < c : ownKing > c);
    if (kingInFront) n += 1;
    bool runner;
    if (t > n + enemyToMove) {
      runner = true;  // the enemy king is outside the pawn's square
    } else {
      bool escorted = (u == 1 && n < 4) || (n < 3 && u <= 2 && (t > 1 || (t == 1 && n == 1 && enemyToMove == 0)));
      int kingFile = cellFile(ownKing);
      // A king in front of its own rook pawn cannot escort it home.
      runner = escorted && !((kingFile == 1 || kingFile == 8) && n == raw + 1);
    }
    if (runner && n < best) best = n;
  }
  // Two passers far apart: the enemy king cannot catch both.
  if (examined > 0) {
    if (n != firstN) {
      firstN = firstN > n ? firstN : n;
      if (firstN > 0) lastFile += 1 - enemyToMove;
    }
    if (lastFile - firstFile > firstN && firstN < best) best = firstN;
  }
  return best;
}

}  // namespace

int pawnRace(const Position& position, int& score, int wk, int bk, const PawnEntry& entry) {
  const Position& p = position;
  int blackToMove = p.sideToMove == BLACK ? 1 : 0, whiteToMove = 1 - blackToMove;
  int whiteBest = 10, blackBest = 10;
  if (p.blackPieceCount == 0) whiteBest = bestRunner(entry.whitePassers, wk, bk, -10, blackToMove);
  if (p.whitePieceCount == 0) blackBest = bestRunner(entry.blackPassers, bk, wk, 10, whiteToMove);
  int whitePlies = 2 * whiteBest + blackToMove;
  int blackPlies = 2 * blackBest + whiteToMove;
  if (whitePlies < blackPlies - 1) {
    score += 495;
    return 1;
  }
  if (blackPlies < whitePlies - 1) {
    score -= 495;
    return 2;
  }
  return 0;
}

namespace {

// A side ahead in material but without pawns, seen from its side: its material, piece
// and minor counts against the other side's, and its lead with the other side's pawns
// left out. drawScore is what a lone minor piece leaves of the score.
bool scaleSideWithoutPawns(int material, int pieces, int otherPieces, int minors, int otherMinors, int pieceLead,
                           int drawScore, int& score) {
  if (material < 400) {
    score = drawScore;
    return true;
  }
  if (material == TWO_KNIGHTS) {
    score >>= 3;
    return true;
  }
  if (pieces == otherPieces + 1 && minors == otherMinors + 1 && pieceLead < 400) {
    // Only a minor piece up: hard to win without pawns.
    if (pieces > 2)
      score >>= 1;
    else if (material == ROOK_AND_BISHOP)
      score >>= 2;
    else
      score >>= 3;
    return true;
  }
  return false;
}

}  // namespace

bool scaleWhiteWithoutPawns(const Position& position, int& score) {
  const Position& p = position;
  return scaleSideWithoutPawns(p.whiteMaterial, p.whitePieceCount, p.blackPieceCount, p.whiteMinorCount,
                               p.blackMinorCount, p.materialBalance + 100 * p.blackPawnCount, -p.blackPawnCount, score);
}

bool scaleBlackWithoutPawns(const Position& position, int& score) {
  const Position& p = position;
  return scaleSideWithoutPawns(p.blackMaterial, p.blackPieceCount, p.whitePieceCount, p.blackMinorCount,
                               p.whiteMinorCount, -(p.materialBalance - 100 * p.whitePawnCount), p.whitePawnCount,
                               score);
}

void scaleOppositeBishops(const EvalContext& context, int& score) {
  if (context.whiteNonPawn != ROOK_AND_BISHOP || context.blackNonPawn != ROOK_AND_BISHOP) return;
  int white = bishopCell(context.position.whiteList), black = bishopCell(context.position.blackList);
  if (SQUARE_COLOUR[white] != SQUARE_COLOUR[black]) score = (score >> 1) + (score >> 2);
}
