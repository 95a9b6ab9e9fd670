// Probing the bitbases from a position. Every table is indexed from the attacker's point
// of view (the side with the extra or the only pawn): when Black attacks, the board is
// turned half a turn so that the attacker's pawns always move up towards row 0. A pawn
// on files e-h is then folded onto files a-d, and every other square of the index is
// mirrored with it.

#include "bitbase/bitbase.h"

namespace {

constexpr int64_t NO_BIT = -1;  // the position lies outside the table's layout
constexpr int PAWN_WIN = 550;
constexpr int BLOCKED_PAWN_WIN = 500;
constexpr int ROOK_AGAINST_PAWN = 200;

// a8 = 0, b8 = 1, ..., h1 = 63 (row 0 is rank 8); -1 for a cell off the board.
int squareIndex64(int cell) {
  if (!isBoardCell(cell)) return -1;
  return (8 - cellRank(cell)) * 8 + cellFile(cell) - 1;
}

int mirrorFile(int s) { return (s & 56) + 7 - (s & 7); }

bool needsFolding(int pawn) { return (pawn & 7) > 3; }
int fold(int s, bool mirror) { return mirror ? mirrorFile(s) : s; }

// Rows 1..6: where a pawn of the attacker can stand.
bool onPawnRow(int s) { return s >= 8 && s < 56; }

// A folded pawn on rows 1..6: 0..23, row by row from the seventh rank down.
int pawnIndex(int pawn) {
  int file = pawn & 7;
  int row = pawn >> 3;
  return 4 * (row - 1) + (file <= 3 ? file : 7 - file);
}

int64_t kpkBit(int pawn, int defenderKing, int attackerKing, int toMove) {
  if (!onPawnRow(pawn)) return NO_BIT;
  bool m = needsFolding(pawn);
  return int64_t{pawnIndex(fold(pawn, m))} * 8192 + toMove * 4096 + fold(defenderKing, m) * 64 + fold(attackerKing, m);
}

// KPKP, KPPK and KPPKP share one layout: the attacker pawn that decides the folding,
// one more pawn counted from row 1, both kings and the side to move.
int64_t pawnPairBit(int pawn, int otherPawn, int defenderKing, int attackerKing, int toMove) {
  if (!onPawnRow(pawn) || !onPawnRow(otherPawn)) return NO_BIT;
  bool m = needsFolding(pawn);
  int64_t pawns = 24 * (fold(otherPawn, m) - 8) + pawnIndex(fold(pawn, m));
  return 2 * ((pawns * 64 + fold(defenderKing, m)) * 64 + fold(attackerKing, m)) + toMove;
}

// Only a pawn on a7, c7, a6 or c6 (after folding) with its king on ranks 8 to 6 is covered.
int64_t kpkqBit(int pawn, int attackerKing, int defenderKing, int queen, int toMove) {
  bool m = needsFolding(pawn);
  int g;
  switch (fold(pawn, m)) {
    case 8: g = 0; break;
    case 10: g = 1; break;
    case 16: g = 2; break;
    case 18: g = 3; break;
    default: return NO_BIT;
  }
  int king = fold(attackerKing, m);
  if (king >= 24) return NO_BIT;
  return ((2 * int64_t{g + 4 * king} + toMove) * 64 + fold(defenderKing, m)) * 64 + fold(queen, m);
}

// The pawn stands on ranks 7 to 4 here.
int64_t kpkrBit(int pawn, int attackerKing, int defenderKing, int rook, int toMove) {
  if (pawn < 8 || pawn >= 40) return NO_BIT;
  bool m = needsFolding(pawn);
  return ((int64_t{toMove + 2 * fold(attackerKing, m)} * 16 + pawnIndex(fold(pawn, m))) * 64 + fold(defenderKing, m)) *
             64 +
         fold(rook, m);
}

// The position as one side, the attacker, sees it.
struct View {
  int attacker;  // WHITE or BLACK
  const uint8_t* ownList;
  const uint8_t* otherList;
  int attackerKing;
  int defenderKing;
  int toMove;  // 1 when the attacker is to move
  int square(int cell) const {
    int s = squareIndex64(cell);
    return attacker == WHITE || s < 0 ? s : 63 - s;
  }
};

View viewFor(const Position& position, int attacker, int wk, int bk) {
  View v;
  v.attacker = attacker;
  v.ownList = listOf(position, attacker);
  v.otherList = listOf(position, otherSide(attacker));
  v.attackerKing = v.square(attacker == WHITE ? wk : bk);
  v.defenderKing = v.square(attacker == WHITE ? bk : wk);
  v.toMove = position.sideToMove == attacker ? 1 : 0;
  return v;
}

// The first occupied pawn slot whose cell is not `skip`, or EMPTY_SLOT.
int firstPawn(const uint8_t* list, int skip = EMPTY_SLOT) {
  for (int slot = 0; slot < 8; ++slot)
    if (list[slot] != EMPTY_SLOT && list[slot] != skip) return list[slot];
  return EMPTY_SLOT;
}

bool listHolds(const uint8_t* list, int cell) {
  for (int slot = 0; slot < 8; ++slot)
    if (list[slot] == cell) return true;
  return false;
}

int pawnCount(const Position& position, int side) {
  return side == WHITE ? position.whitePawnCount : position.blackPawnCount;
}
int pieceCount(const Position& position, int side) {
  return side == WHITE ? position.whitePieceCount : position.blackPieceCount;
}

// Tables whose set bit means a draw: a draw wipes the score out, anything else is a win
// worth `value` to the side it favours; a bit outside the table leaves the score alone.
void applyDrawTable(const Bitbase& table, int64_t n, int value, int& score) {
  switch (bitbaseBit(table, n)) {
    case BIT_SET: score = 0; break;
    case BIT_CLEAR: score += value; break;
    case BIT_OUT_OF_RANGE: break;
  }
}

int attackerValue(int attacker, int value) { return attacker == WHITE ? value : -value; }

void probeKpk(const Position& position, int& score, int wk, int bk) {
  int attacker = position.whitePawnCount == 1 ? WHITE : BLACK;
  View v = viewFor(position, attacker, wk, bk);
  int64_t n = kpkBit(v.square(firstPawn(v.ownList)), v.defenderKing, v.attackerKing, v.toMove);
  applyDrawTable(bitbases.kpk, n, attackerValue(attacker, PAWN_WIN), score);
}

// One pawn each: the table says whether the viewing side wins, so it is asked from
// White's side first and, unless that settles it, from Black's.
bool probeKpkp(const Position& position, int& score, int wk, int bk) {
  View w = viewFor(position, WHITE, wk, bk);
  int64_t n = pawnPairBit(w.square(firstPawn(w.ownList)), w.square(firstPawn(w.otherList)), w.defenderKing,
                          w.attackerKing, w.toMove);
  switch (bitbaseBit(bitbases.kpkp, n)) {
    case BIT_SET:
      score += PAWN_WIN;
      if (score != 0) return true;
      break;
    case BIT_CLEAR: score = 0; break;
    case BIT_OUT_OF_RANGE:
      if (score != 0) return true;
      break;
  }
  View b = viewFor(position, BLACK, wk, bk);
  n = pawnPairBit(b.square(firstPawn(b.ownList)), b.square(firstPawn(b.otherList)), b.defenderKing, b.attackerKing,
                  b.toMove);
  switch (bitbaseBit(bitbases.kpkp, n)) {
    case BIT_SET: score -= PAWN_WIN; break;
    case BIT_CLEAR: score = 0; break;
    case BIT_OUT_OF_RANGE: break;
  }
  return true;
}

void probeKppk(const Position& position, int& score, int wk, int bk) {
  int attacker = position.whitePawnCount == 2 ? WHITE : BLACK;
  View v = viewFor(position, attacker, wk, bk);
  int first = firstPawn(v.ownList);
  int second = firstPawn(v.ownList, first);
  int64_t n = pawnPairBit(v.square(first), v.square(second), v.defenderKing, v.attackerKing, v.toMove);
  applyDrawTable(bitbases.kppk, n, attackerValue(attacker, PAWN_WIN), score);
}

// Two pawns against one, the defender's pawn blocked by one of the attacker's: the index
// holds the other, free pawn. Not covered when the defender's pawn can still move.
bool probeKppkp(const Position& position, int& score, int wk, int bk) {
  int attacker = position.whitePawnCount == 2 ? WHITE : BLACK;
  View v = viewFor(position, attacker, wk, bk);
  int defenderPawn = firstPawn(v.otherList);
  int blocker = defenderPawn + (attacker == WHITE ? 10 : -10);
  if (defenderPawn == EMPTY_SLOT || !listHolds(v.ownList, blocker)) return false;
  int freePawn = firstPawn(v.ownList, blocker);
  int64_t n = pawnPairBit(v.square(freePawn), v.square(defenderPawn), v.defenderKing, v.attackerKing, v.toMove);
  applyDrawTable(bitbases.kppkp, n, attackerValue(attacker, BLOCKED_PAWN_WIN), score);
  return true;
}

// The side with a lone pawn and no piece against a side with no pawn and one piece.
bool lonePawnAgainstPiece(const Position& position, int attacker) {
  int defender = otherSide(attacker);
  return pawnCount(position, attacker) == 1 && pieceCount(position, attacker) == 0 &&
         pawnCount(position, defender) == 0 && pieceCount(position, defender) == 1;
}

int rookCell(const uint8_t* list) {
  return list[QUEENSIDE_ROOK_SLOT] != EMPTY_SLOT ? list[QUEENSIDE_ROOK_SLOT] : list[KINGSIDE_ROOK_SLOT];
}

// The rook side is better unless the table calls the position a draw. A pawn still on
// its third or second rank is first pushed as far as the table's layout starts, when the
// attacker is to move and nothing stands in its way.
void probeKpkr(const Position& position, int& score, int attacker, int wk, int bk) {
  View v = viewFor(position, attacker, wk, bk);
  int value = attackerValue(attacker, -ROOK_AGAINST_PAWN);
  int pawn = v.square(firstPawn(v.ownList));
  int rook = v.square(rookCell(v.otherList));
  int toMove = v.toMove;
  int row = pawn >> 3;
  if (row == 5 || row == 6) {
    if (toMove == 0) {
      score += value;
      return;
    }
    auto blocked = [&](int s) { return s == v.attackerKing || s == v.defenderKing || s == rook; };
    pawn -= 8;
    if (blocked(pawn)) {
      score += value;
      return;
    }
    if (row == 6) {
      pawn -= 8;
      if (blocked(pawn)) {
        score += value;
        return;
      }
    }
    toMove = 0;
  }
  applyDrawTable(bitbases.kpkr, kpkrBit(pawn, v.attackerKing, v.defenderKing, rook, toMove), value, score);
}

// A drawn pawn on the seventh or sixth rank against the queen shrinks the score to 3/64.
void probeKpkq(const Position& position, int& score, int attacker, int wk, int bk) {
  View v = viewFor(position, attacker, wk, bk);
  int64_t n = kpkqBit(v.square(firstPawn(v.ownList)), v.attackerKing, v.defenderKing, v.square(v.otherList[QUEEN_SLOT]),
                      v.toMove);
  if (bitbaseBit(bitbases.kpkq, n) == BIT_SET) score = (score >> 6) + (score >> 5);
}

}  // namespace

bool probePawnEnding(const Position& position, int& score, int wk, int bk) {
  if (position.whitePieceCount != 0 || position.blackPieceCount != 0) return false;
  int wp = position.whitePawnCount;
  int bp = position.blackPawnCount;
  if (bitbaseLoaded(bitbases.kpk) && wp + bp == 1) {
    probeKpk(position, score, wk, bk);
    return true;
  }
  if (bitbaseLoaded(bitbases.kpkp) && wp == 1 && bp == 1) return probeKpkp(position, score, wk, bk);
  if (bitbaseLoaded(bitbases.kppk) && ((wp == 2 && bp == 0) || (wp == 0 && bp == 2))) {
    probeKppk(position, score, wk, bk);
    return true;
  }
  if (bitbaseLoaded(bitbases.kppkp) && ((wp == 2 && bp == 1) || (wp == 1 && bp == 2)))
    return probeKppkp(position, score, wk, bk);
  return false;
}

bool probePieceAgainstPawn(const Position& position, int& score, int wk, int bk) {
  int attacker = lonePawnAgainstPiece(position, WHITE) ? WHITE : lonePawnAgainstPiece(position, BLACK) ? BLACK : 0;
  if (attacker == 0) return false;
  const uint8_t* defenderList = listOf(position, otherSide(attacker));
  if (bitbaseLoaded(bitbases.kpkr) && rookCell(defenderList) != EMPTY_SLOT) {
    probeKpkr(position, score, attacker, wk, bk);
    return true;
  }
  if (bitbaseLoaded(bitbases.kpkq) && defenderList[QUEEN_SLOT] != EMPTY_SLOT) {
    probeKpkq(position, score, attacker, wk, bk);
    return true;
  }
  return false;
}
