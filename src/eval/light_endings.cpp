// Endings with pawns and at most one piece per side: rook endings, minor-piece
// endings, queen endings and a piece against pawns.

#include "bitbase/bitbase.h"
#include "eval/tables.h"
#include "eval/terms.h"
#include "movegen/geometry.h"

namespace {

// Indexed by the pawn's rank seen from its own side, for a passer whose king is close by. Only 5
// to 7 are reached with a nonzero value.
constexpr int LIGHT_KING_SUPPORT[9] = {0, 0, 0, 0, 0, 45, 95, 120, 0};
// Indexed by how far the defending king is from getting level with or ahead of the passer, for
// passers without king support.
constexpr int LIGHT_PASSER_FAR[10] = {0, 0, 2, 12, 20, 28, 36, 40, 44, 44};
constexpr int ROOK_BEHIND_PASSER = 14, ROOK_IN_FRONT_OF_PASSER = -6;

int max(int a, int b) { return a > b ? a : b; }
// The mask drops the colour, so pawns of both sides match.
bool isPawnCode(int code) { return (code & 7) == PAWN; }

// Falls through to the kingside slot, so the result is EMPTY_SLOT when the side has no rook;
// rookOnPasserFile relies on that.
int rookCell(const uint8_t* list) {
  return list[QUEENSIDE_ROOK_SLOT] != EMPTY_SLOT ? list[QUEENSIDE_ROOK_SLOT] : list[KINGSIDE_ROOK_SLOT];
}

// The rook's place on the file of a passed pawn: behind it (pushing) or in front of it.
// behindStep is the step from the pawn towards the cells behind it. Returns the bonus
// for the rook's owner.
int rookOnPasserFile(int rook, int pawn, int behindStep) {
  if (rook == EMPTY_SLOT) return 0;
  int step = directionTable[pawn * 128 + rook];
  if (step == -behindStep) return ROOK_BEHIND_PASSER;
  if (step == behindStep) return ROOK_IN_FRONT_OF_PASSER;
  return 0;
}

}  // namespace

// The score of a won-looking ending whose pawns all stand on one rook file: the
// defending king in the corner in front of them draws when the bishop (if any) cannot
// drive it out.
bool scaleRookPawns(const Position& p, const PawnEntry& e, int wk, int bk, int& score) {
  // A true result means a dead draw, which the caller turns into 0. False may still leave the
  // score halved.
  int wb = bishopCell(p.whiteList), bb = bishopCell(p.blackList);
  if (score > 0) {
    // The corner a8 is light, so a dark-squared bishop can never attack it. The other three tests
    // pair each corner with the bishop of the opposite colour in the same way.
    if ((p.whitePieceCount == 0 || SQUARE_COLOUR[wb] == DARK_SQUARE) && (e.flags & WHITE_ALL_A_FILE)) {
      if (CORNER_ZONE[bk] == 1) return true;
      // Not in the corner yet, but at least as near to it as the attacking king: half the
      // advantage goes.
      if (distance(bk, A8) <= distance(wk, A8)) score >>= 1;
    }
    if ((p.whitePieceCount == 0 || SQUARE_COLOUR[wb] == LIGHT_SQUARE) && (e.flags & WHITE_ALL_H_FILE)) {
      if (CORNER_ZONE[bk] == 2) return true;
      if (distance(bk, H8) <= distance(wk, H8)) score >>= 1;
    }
  }
  if (score < 0) {
    if ((p.blackPieceCount == 0 || SQUARE_COLOUR[bb] == LIGHT_SQUARE) && (e.flags & BLACK_ALL_A_FILE)) {
      if (CORNER_ZONE[wk] == 3) return true;
      if (distance(wk, A1) <= distance(bk, A1)) score >>= 1;
    }
    if ((p.blackPieceCount == 0 || SQUARE_COLOUR[bb] == DARK_SQUARE) && (e.flags & BLACK_ALL_H_FILE)) {
      if (CORNER_ZONE[wk] == 4) return true;
      if (distance(wk, H1) <= distance(bk, H1)) score >>= 1;
    }
  }
  return false;
}

// Kings standing beside or behind their own pawns.
int kingsBesidePawns(const uint8_t* b, int wk, int bk) {
  int v = 0;
  // Cells grow by 10 per rank towards White's side, so wk + 20 is two ranks behind the White king,
  // and wk + 11 and wk + 9 are diagonally behind. Beside the king a pawn of either colour counts.
  // Each king can collect up to 24.
  if (b[wk + 20] == WHITE_PAWN) v += 8;
  if (b[wk + 11] == WHITE_PAWN || isPawnCode(b[wk + 1])) v += 8;
  if (b[wk + 9] == WHITE_PAWN || isPawnCode(b[wk - 1])) v += 8;
  if (b[bk - 20] == BLACK_PAWN) v -= 8;
  if (b[bk - 11] == BLACK_PAWN || isPawnCode(b[bk - 1])) v -= 8;
  if (b[bk - 9] == BLACK_PAWN || isPawnCode(b[bk + 1])) v -= 8;
  return v;
}

// White's single piece against Black's passed pawns.
void evaluateWhitePieceAgainstPassers(const Position& p, const PawnEntry& e, int wk, int bk, int whiteNonPawn,
                                      int& score) {
  const uint8_t* b = p.board;
  int br = rookCell(p.blackList);
  int whiteToMove = p.sideToMove == WHITE ? 1 : 0;
  // The list holds passers from the front and a zero ends it early.
  for (int i = 0; i < 4 && e.blackPassers[i] != 0; ++i) {
    int c = e.blackPassers[i], r = cellRank(c);
    if (blocksBlackPawn(b[c + 10])) score += PASSER_BLOCKED[9 - r];
    if (r < 4 && (whiteNonPawn == ROOK_MATERIAL || whiteNonPawn == KNIGHT_MATERIAL)) {
      // Can the White king stop the pawn before it queens?
      int promotion = blackPromotionCell(c);
      // A second pawn on the next higher file may also be about to queen. If the White king stands
      // beyond the file, it is measured against that neighbour's promotion cell, the one nearer to
      // it.
      if (b[promotion - 9] == BLACK_PAWN || (b[promotion - 9] == EMPTY && b[promotion - 19] == BLACK_PAWN))
        if (cellFile(wk) > cellFile(promotion)) promotion += 1;
      int e2;
      if (r == 2 && b[c + 1] == BLACK_PAWN)
        e2 = 0;
      else
        e2 = b[promotion - 10] == BLACK_PAWN ? 1 : 2;
      // The allowance is 0 for two pawns abreast on the second rank, 1 for a pawn one step from
      // queening and 2 otherwise, plus one if White is to move. With a lone pawn on rank 2 and
      // Black to move, a king 3 away is too late (3 > 1) and costs 460.
      if (distance(promotion, wk) > e2 + whiteToMove) score -= 460;
    }
    // Only ranks the king lags behind the pawn count. Against a pawn on rank 3, a king on rank 6
    // of the same file gives 3, while one on rank 1 gives 0.
    int lead = max(cellRank(wk) - r, absolute(cellFile(wk) - cellFile(c)));
    // The Black king escorts the pawn. On rank 3 that is entry 6, worth 95, or 190 against a rook;
    // a lead of 2 halves it, and a smaller one gives nothing.
    if (r <= 4 && cellRank(bk) <= r + 1 && absolute(cellFile(bk) - cellFile(c)) <= 1) {
      int v = LIGHT_KING_SUPPORT[9 - r];
      if (whiteNonPawn == ROOK_MATERIAL) v *= 2;
      if (lead >= 3)
        score -= v;
      else if (lead == 2)
        score -= v >> 1;
    } else {
      score -= LIGHT_PASSER_FAR[lead];
    }
    // The bonus belongs to the owner of the rook, here Black, hence the subtraction.
    score -= rookOnPasserFile(br, c, -10);
  }
}

// Mirror of evaluateWhitePieceAgainstPassers, with ranks and steps reversed and the signs swapped;
// a change to one belongs in the other. When each side has one piece, both can run for the same
// position.
void evaluateBlackPieceAgainstPassers(const Position& p, const PawnEntry& e, int wk, int bk, int blackNonPawn,
                                      int& score) {
  const uint8_t* b = p.board;
  int wr = rookCell(p.whiteList);
  int blackToMove = p.sideToMove == BLACK ? 1 : 0;
  for (int i = 0; i < 4 && e.whitePassers[i] != 0; ++i) {
    int c = e.whitePassers[i], r = cellRank(c);
    if (blocksWhitePawn(b[c - 10])) score -= PASSER_BLOCKED[r];
    if (r > 5 && (blackNonPawn == ROOK_MATERIAL || blackNonPawn == KNIGHT_MATERIAL)) {
      int promotion = whitePromotionCell(c);
      // The neighbour is again on the next higher file, not a left-right mirror: +11 is its
      // seventh rank and +21 its sixth.
      if (b[promotion + 11] == WHITE_PAWN || (b[promotion + 11] == EMPTY && b[promotion + 21] == WHITE_PAWN))
        if (cellFile(bk) > cellFile(promotion)) promotion += 1;
      int e2;
      if (r == 7 && b[c + 1] == WHITE_PAWN)
        e2 = 0;
      else
        e2 = b[promotion + 10] == WHITE_PAWN ? 1 : 2;
      if (distance(promotion, bk) > e2 + blackToMove) score += 460;
    }
    // Here the king lags when its rank is below the pawn's.
    int lead = max(r - cellRank(bk), absolute(cellFile(bk) - cellFile(c)));
    if (r >= 5 && cellRank(wk) >= r - 1 && absolute(cellFile(wk) - cellFile(c)) <= 1) {
      int v = LIGHT_KING_SUPPORT[r];
      if (blackNonPawn == ROOK_MATERIAL) v *= 2;
      if (lead >= 3)
        score += v;
      else if (lead == 2)
        score += v >> 1;
    } else {
      score += LIGHT_PASSER_FAR[lead];
    }
    score += rookOnPasserFile(wr, c, 10);
  }
}

// Piece types against each other, and outside passed pawns, which a knight or bishop
// handles badly.
int pieceTypes(const PawnEntry& e, int wp, int bp, int whiteNonPawn, int blackNonPawn) {
  int v = 0;
  bool whiteOutside = e.flags & WHITE_OUTSIDE, blackOutside = e.flags & BLACK_OUTSIDE;
  bool whiteFar = e.flags & WHITE_FAR_OUTSIDE, blackFar = e.flags & BLACK_FAR_OUTSIDE;
  // This half looks at the Black piece facing White's outside passers. A knight suffers from an
  // ordinary outside pawn, while other pieces need a far outside one. An outside passer of
  // Black's, or a single White pawn, cancels the bonus.
  if (blackNonPawn == KNIGHT_MATERIAL) {
    if (whiteNonPawn == ROOK_MATERIAL) v += 42;
    if (whiteOutside && !blackOutside && wp > 1) v += 40;
  } else if (blackNonPawn == BISHOP_MATERIAL) {
    if (whiteNonPawn == ROOK_MATERIAL) v += 30;
    if (whiteFar && !blackOutside && wp > 1) v += 24;
  } else if (whiteFar && !blackOutside && wp > 1) {
    v += 38;
  }
  if (whiteNonPawn == KNIGHT_MATERIAL) {
    if (blackNonPawn == ROOK_MATERIAL) v -= 42;
    if (blackOutside && !whiteOutside && bp > 1) v -= 40;
  } else if (whiteNonPawn == BISHOP_MATERIAL) {
    if (blackNonPawn == ROOK_MATERIAL) v -= 30;
    if (blackFar && !whiteOutside && bp > 1) v -= 24;
  } else if (blackFar && !whiteOutside && bp > 1) {
    v -= 38;
  }
  return v;
}

// Bishops of opposite colours: the defender blockades on the other colour.
void scaleOppositeBishopEnding(const Position& p, const PawnEntry& e, int wk, int bk, int& score) {
  int wb = bishopCell(p.whiteList), bb = bishopCell(p.blackList);
  // The function is called for every light ending, so sides without a bishop must leave here
  // before their colours are compared.
  if (wb == EMPTY_SLOT || bb == EMPTY_SLOT || SQUARE_COLOUR[wb] == SQUARE_COLOUR[bb]) return;
  int wp = p.whitePawnCount, bp = p.blackPawnCount;
  int lo = e.minFile, hi = e.maxFile;
  bool whiteDark = SQUARE_COLOUR[wb] == DARK_SQUARE, blackDark = SQUARE_COLOUR[bb] == DARK_SQUARE;
  if (wp == 2 && bp < 2) {
    // A bare king in the corner that the bishop cannot attack, with a pawn on that rook file,
    // leaves a sixteenth.
    if (bp == 0 && ((whiteDark && lo == 1 && CORNER_ZONE[bk] == 1) || (hi == 8 && CORNER_ZONE[bk] == 2 && !whiteDark)))
      score >>= 4;
    else if (hi - lo < 3 && cellFile(bk) >= lo && cellFile(bk) <= hi && cellRank(bk) > 5)
      score >>= 4;
  } else if (bp == 2 && wp < 2) {
    if (wp == 0 && ((lo == 1 && CORNER_ZONE[wk] == 3 && !blackDark) || (hi == 8 && CORNER_ZONE[wk] == 4 && blackDark)))
      score >>= 4;
    else if (hi - lo < 3 && cellFile(wk) >= lo && cellFile(wk) <= hi && cellRank(wk) < 4)
      score >>= 4;
  }
  // This step comes on top of the one above. Two pawns against one near-drawn by the first test
  // turn 320 into 20 and then, at about 7/16, into 8. Two against none match no branch here.
  if (wp + bp == 1)
    score >>= 4;
  else if (absolute(wp - bp) <= 1)
    score = (score >> 4) + (score >> 3) + (score >> 2);
  else if (wp + bp > 2)
    score = (score >> 2) + (score >> 1);
}

// Equal pieces: queen endings are drawish, and a lone pawn with the defending king in
// front of it is a draw.
void scaleEqualPieces(const Position& p, const PawnEntry& e, int wk, int bk, int whiteNonPawn, int blackNonPawn,
                      int& score) {
  int wp = p.whitePawnCount, bp = p.blackPawnCount;
  // The shifts leave about 5/8, 3/4 or 7/8 of the score as pawns increase: 80 becomes 50, 60 or
  // 70.
  if (whiteNonPawn == QUEEN_MATERIAL) {
    int pawns = wp + bp;
    if (pawns < 4)
      score = (score >> 3) + (score >> 1);
    else if (pawns < 8)
      score = (score >> 2) + (score >> 1);
    else
      score = (score >> 3) + (score >> 2) + (score >> 1);
  }
  if (bp == 0 && wp == 1) {
    // With no enemy pawns the only pawn is necessarily passed, so it is the first in the list.
    int c = e.whitePassers[0];
    // Lower cells are higher ranks, so bk < c puts the Black king in front of the pawn.
    if (cellFile(bk) == cellFile(c) && bk < c)
      score = 1;
    else if (whiteNonPawn == ROOK_MATERIAL && (cellFile(c) == 1 || cellFile(c) == 8) &&
             cellRank(bk) >= cellRank(c) - 1 && absolute(cellFile(bk) - cellFile(c)) < 4)
      score >>= 1;
  }
  if (wp == 0 && bp == 1) {
    int c = e.blackPassers[0];
    if (cellFile(wk) == cellFile(c) && wk > c)
      score = -1;
    else if (blackNonPawn == ROOK_MATERIAL && (cellFile(c) == 1 || cellFile(c) == 8) &&
             cellRank(wk) <= cellRank(c) + 1 && absolute(cellFile(wk) - cellFile(c)) < 4)
      score >>= 1;
  }
}

// Order matters: scalings apply to what has been summed so far, while the bare-king bonus and the
// pawn race are added later at full weight. The score arrives with structure and piece-square
// terms included, but without the passer score, which the caller adds only after this exit.
int evaluateLightEnding(const Position& position, int score, int wk, int bk, const PawnEntry& entry, int whiteNonPawn,
                        int blackNonPawn) {
  const Position& p = position;
  const PawnEntry& e = entry;
  int wp = p.whitePawnCount, bp = p.blackPawnCount;
  score += e.passerScore + e.endgameScore;
  int activity = KING_CENTRE[wk] - KING_CENTRE[bk];
  // King activity counts fully with seven or more pawns and half with fewer.
  score += wp + bp >= 7 ? activity : activity >> 1;

  // A bitbase hit is final, so no later term may alter it.
  if (probePieceAgainstPawn(p, score, wk, bk)) return score;
  if (scaleRookPawns(p, e, wk, bk, score)) return 0;

  score += kingsBesidePawns(p.board, wk, bk);
  if (p.whitePieceCount == 1 && bp > 0) evaluateWhitePieceAgainstPassers(p, e, wk, bk, whiteNonPawn, score);
  if (p.blackPieceCount == 1 && wp > 0) evaluateBlackPieceAgainstPassers(p, e, wk, bk, blackNonPawn, score);

  // A value of 1 means the White king is outside the pawns' files and the Black king is nearer.
  // With the lowest pawn file 5, White king on file 2, Black king on file 4 and Black to move, 1 <
  // 3 gives 1.
  int t = kingsAgainstPawnSpan(p, wk, bk, e);
  if (t == 1) score -= 40;
  if (t == -1) score += 40;

  score += pieceTypes(e, wp, bp, whiteNonPawn, blackNonPawn);
  scaleOppositeBishopEnding(p, e, wk, bk, score);
  if (absolute(whiteNonPawn - blackNonPawn) < 50) scaleEqualPieces(p, e, wk, bk, whiteNonPawn, blackNonPawn, score);

  // The material totals include pawns, so zero means a bare king.
  if (p.blackMaterial == 0) score += 100;
  if (p.whiteMaterial == 0) score -= 100;
  // The race adjusts the score by 495 itself, so its return value is not needed.
  if (p.whitePieceCount == 0 || p.blackPieceCount == 0) pawnRace(p, score, wk, bk, e);

  // Without pawns the stronger side rarely wins with a minor piece or a rook.
  if (score > 0 && wp == 0) {
    // Replaces everything computed so far: a lone bishop against two pawns that stood at +150 ends
    // at -2. As bp is at least 1 here, the block for Black below cannot run as well.
    if (whiteNonPawn < ROOK_MATERIAL) score = -bp;
    if (whiteNonPawn == ROOK_MATERIAL && p.blackMinorCount == 1) score >>= 2;
  }
  if (score < 0 && bp == 0) {
    if (blackNonPawn < ROOK_MATERIAL) score = wp;
    if (blackNonPawn == ROOK_MATERIAL && p.whiteMinorCount == 1) score >>= 2;
  }
  return score;
}
