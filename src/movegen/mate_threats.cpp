#include "movegen/mate_threats.h"

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"

namespace {
// The queen on q can reach t: is it protected there, safe from every defender but the
// king, and free to leave q? Out of line, so that the quick refusals in contactMate,
// which answer nearly every call, need no registers saved.
template <int SIDE>
[[gnu::noinline]] int queenLandingHolds(Position& position, int q, int t) {
  constexpr bool white = SIDE == WHITE;
  uint8_t* b = position.board;
  int queen = b[q];
  b[q] = EMPTY;
  // The queen must be protected on t (by its own king too) and safe from every
  // defender but the king.
  bool protectedThere = isAttacked(position, t, white ? BLACK : WHITE);
  bool guarded = white ? attackedByBlack(position, t) : attackedByWhite(position, t);
  b[q] = static_cast<uint8_t>(queen);
  if (!protectedThere || guarded) return 0;
  return leavesKingExposed(position, makeMoveWord(q, t, 0, QUEEN_SLOT), SIDE) ? 0 : 1;
}

template <int SIDE>
inline int contactMate(Position& position, int offset) {
  constexpr bool white = SIDE == WHITE;
  const uint8_t* b = position.board;
  const uint8_t* own = white ? position.whiteList : position.blackList;
  int q = own[QUEEN_SLOT];
  if (q == EMPTY_SLOT) return 0;
  int k = white ? position.blackList[KING_SLOT] : position.whiteList[KING_SLOT];
  int t = k + offset;
  // t lies next to the king, inside the board's border ring: it is off the board
  // exactly when it holds OFF_BOARD. The queen cannot land there or on its own piece.
  int code = b[t];
  if (white ? (code >= WHITE_PAWN && code <= OFF_BOARD) : code >= OFF_BOARD) return 0;
  int c = directionTable[q * 128 + t];
  if (c == 0 || rayFirstPiece(position, t, c) != q) return 0;
  return queenLandingHolds<SIDE>(position, q, t);
}

int whiteQueenPattern(Position& position) {
  if (position.whiteList[QUEEN_SLOT] == EMPTY_SLOT) return 0;
  int k = position.blackList[KING_SLOT];
  int e = edgeStep[k];
  if (e == 0) return 0;
  if (contactMate<WHITE>(position, e)) return 1;
  const uint8_t* b = position.board;
  if (e == 9) return contactMate<WHITE>(position, -1) ? 1 : contactMate<WHITE>(position, 10);  // h8
  if (e == 11) return contactMate<WHITE>(position, 1) ? 1 : contactMate<WHITE>(position, 10);  // a8
  if (e == 10) {
    if (isBlackPiece(b[k + 9]) || b[k + 20] == WHITE_PAWN) {
      if (contactMate<WHITE>(position, 1)) return 1;
    }
    if (isBlackPiece(b[k - 1]) && (b[k + 10] == EMPTY || isBlackPiece(b[k + 9])))
      return contactMate<WHITE>(position, 11);
    return 0;
  }
  return 0;
}

int blackQueenPattern(Position& position) {
  if (position.blackList[QUEEN_SLOT] == EMPTY_SLOT) return 0;
  int k = position.whiteList[KING_SLOT];
  int e = edgeStep[k];
  if (e == 0) return 0;
  if (contactMate<BLACK>(position, e)) return 1;
  const uint8_t* b = position.board;
  if (e == -9) return contactMate<BLACK>(position, 1) ? 1 : contactMate<BLACK>(position, -10);    // a1
  if (e == -11) return contactMate<BLACK>(position, -1) ? 1 : contactMate<BLACK>(position, -10);  // h1
  if (e == -10) {
    if (isWhitePiece(b[k - 9]) || b[k - 20] == BLACK_PAWN) {
      if (contactMate<BLACK>(position, -1)) return 1;
    }
    if (isWhitePiece(b[k - 1]) && (b[k - 10] == EMPTY || isWhitePiece(b[k - 11])))
      return contactMate<BLACK>(position, -9);
    return 0;
  }
  return 0;
}
}  // namespace

int queenContactMate(Position& position, int side, int offset) {
  // contactMate reads the cell without a range test: it must be next to the king, or
  // at least on the board.
  if (!isBoardCell(kingCell(position, otherSide(side)) + offset)) return 0;
  return side == WHITE ? contactMate<WHITE>(position, offset) : contactMate<BLACK>(position, offset);
}

Move findMateInOne(Position& position, int side) {
  // Lists of its own on the caller's stack: the test never touches a list the search
  // uses, and every search thread has its own.
  MoveList heavyMoves, replies;
  heavyMoves.checkInfo = 0;
  if (side == WHITE)
    generateWhiteHeavyMoves(heavyMoves, position);
  else
    generateBlackHeavyMoves(heavyMoves, position);
  SavedTail tail;
  saveTail(position, tail);
  Move mate = 0;
  forEachGenerated(heavyMoves, [&](Move m) {
    if (mate != 0 || leavesKingExposed(position, m, side)) return;
    int check = givesCheck(side, m, position);
    if (check == 0) return;
    replies.checkInfo = check;
    uint32_t changed, old;
    makeMove(m, position, changed, old, QUEEN);
    if (side == WHITE)
      generateBlackEvasions(position, replies);
    else
      generateWhiteEvasions(position, replies);
    unmakeMove(position, tail, changed, old);
    if (replies.captureCount + replies.quietCount == 0) mate = m;
  });
  return mate;
}

int whiteThreatensMate(Position& position, int depth) {
  if (depth > 4) return findMateInOne(position, WHITE);
  return whiteQueenPattern(position);
}

int blackThreatensMate(Position& position, int depth) {
  if (depth > 4) return findMateInOne(position, BLACK);
  return blackQueenPattern(position);
}
