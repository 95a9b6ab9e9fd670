#include "movegen/attacks.h"

#include "movegen/generate.h"
#include "movegen/geometry.h"

namespace {
// A line piece on f reaches cell when the two share a line of the piece's kind and
// nothing stands between them.
inline bool lineReaches(const Position& position, int cell, int f, bool orthogonal, bool diagonal) {
  int d = directionTable[f * 128 + cell];
  if (d == 0 || !(isOrthogonalStep(d) ? orthogonal : diagonal)) return false;
  return rayFirstPiece(position, cell, d) == f;
}

// Whether a pawn, knight, bishop, rook or queen of the given colour attacks cell. The
// attackers are looked up from the piece list rather than by walking every ray from the
// cell: a piece that shares no line with the cell costs one table read. Slots 8..14
// hold their own piece types; a pawn slot may hold a promoted piece. A piece a caller
// has lifted off the board (its cell emptied) no longer attacks.
template <bool WHITE_SIDE>
int attackedBy(const Position& position, int cell) {
  constexpr int pawn = WHITE_SIDE ? WHITE_PAWN : BLACK_PAWN;
  constexpr int knight = WHITE_SIDE ? WHITE_KNIGHT : BLACK_KNIGHT;
  constexpr int bishop = WHITE_SIDE ? WHITE_BISHOP : BLACK_BISHOP;
  constexpr int rook = WHITE_SIDE ? WHITE_ROOK : BLACK_ROOK;
  constexpr int queen = WHITE_SIDE ? WHITE_QUEEN : BLACK_QUEEN;
  constexpr int behind = WHITE_SIDE ? 10 : -10;  // pawns attack from one rank behind
  const uint8_t* b = position.board;
  if (b[cell + behind - 1] == pawn || b[cell + behind + 1] == pawn) return 1;
  const uint8_t* list = WHITE_SIDE ? position.whiteList : position.blackList;
  int listed = 0;  // pieces in slots 8..14
  for (int slot = FIRST_KNIGHT_SLOT; slot < FIRST_KNIGHT_SLOT + 2; ++slot) {
    int f = list[slot];
    if (f == EMPTY_SLOT) continue;
    ++listed;
    if (knightAdjacent[f - cell] && b[f] == knight) return 1;
  }
  for (int slot = FIRST_BISHOP_SLOT; slot <= QUEEN_SLOT; ++slot) {
    int f = list[slot];
    if (f == EMPTY_SLOT) continue;
    ++listed;
    bool orthogonal = slot >= QUEENSIDE_ROOK_SLOT, diagonal = slot < QUEENSIDE_ROOK_SLOT || slot == QUEEN_SLOT;
    if (lineReaches(position, cell, f, orthogonal, diagonal) && b[f] != EMPTY) return 1;
  }
  // The pawn slots hold pieces only after a promotion or with surplus pieces set up;
  // the piece count tells whether any is there.
  if (listed == (WHITE_SIDE ? position.whitePieceCount : position.blackPieceCount)) return 0;
  for (int slot = 0; slot < FIRST_KNIGHT_SLOT; ++slot) {
    int f = list[slot];
    if (f == EMPTY_SLOT) continue;
    int code = b[f];
    if (code == pawn) continue;
    if (code == knight) {
      if (knightAdjacent[f - cell]) return 1;
    } else if (code == bishop || code == rook || code == queen) {
      if (lineReaches(position, cell, f, code != bishop, code != rook)) return 1;
    }
  }
  return 0;
}
}  // namespace

int attackedByWhite(const Position& position, int cell) { return attackedBy<true>(position, cell); }

int attackedByBlack(const Position& position, int cell) { return attackedBy<false>(position, cell); }

int isAttacked(const Position& position, int cell, int side) {
  if (side == WHITE) {
    if (kingAdjacent[position.blackList[KING_SLOT] - cell]) return 1;
    return attackedByBlack(position, cell);
  }
  if (kingAdjacent[position.whiteList[KING_SLOT] - cell]) return 1;
  return attackedByWhite(position, cell);
}

int inCheck(const Position& position, int side) {
  int wk = position.whiteList[KING_SLOT], bk = position.blackList[KING_SLOT];
  if (kingAdjacent[wk - bk]) return 1;
  return side == WHITE ? attackedByBlack(position, wk) : attackedByWhite(position, bk);
}

namespace {
// The first piece seen from the king along step holds a line piece of the given colour
// that moves along such a step.
bool sliderOnRay(const Position& position, int king, int step, bool whiteSliders) {
  int p = position.board[rayFirstPiece(position, king, step)];
  int rookLike = whiteSliders ? WHITE_ROOK : BLACK_ROOK;
  int bishopLike = whiteSliders ? WHITE_BISHOP : BLACK_BISHOP;
  int queen = whiteSliders ? WHITE_QUEEN : BLACK_QUEEN;
  if (isOrthogonalStep(step)) return p == rookLike || p == queen;
  return p == bishopLike || p == queen;
}
}  // namespace

int lineOpensToSlider(const Position& position, int k, int from, int d, int side) {
  // Nothing may stand between the king and `from`; beyond `from` the first piece counts.
  if (rayFirstPiece(position, k, d) != from) return 0;
  int p = position.board[rayFirstPiece(position, from, d)];
  bool whiteSliders = side == BLACK;
  int queen = whiteSliders ? WHITE_QUEEN : BLACK_QUEEN;
  if (isOrthogonalStep(d)) return p == (whiteSliders ? WHITE_ROOK : BLACK_ROOK) || p == queen;
  return p == (whiteSliders ? WHITE_BISHOP : BLACK_BISHOP) || p == queen;
}

// The full pin test (the inline leavesKingExposed takes the quick answers first).
int leavesKingExposedAlongLine(Position& position, Move move, int side) {
  int from = moveFrom(move), to = moveTo(move);
  if (from >= 124) return 0;  // castling is generated only when legal
  int k = side == WHITE ? position.whiteList[KING_SLOT] : position.blackList[KING_SLOT];
  uint8_t* b = position.board;
  int mover = b[from];
  bool enPassant = to == position.epSquare && (mover & 7) == PAWN;
  int victimCell = side == WHITE ? to + 10 : to - 10;
  int d = directionTable[from * 128 + k];
  if (!enPassant) {
    if (d == 0 || d == directionTable[to * 128 + k]) return 0;
    b[from] = EMPTY;
    int exposed = sliderOnRay(position, k, d, side == BLACK);
    b[from] = static_cast<uint8_t>(mover);
    return exposed;
  }
  // An en-passant capture empties two cells: the pawn may uncover the king along its
  // own line, and the captured pawn along another line through its cell.
  int victim = b[victimCell];
  b[from] = EMPTY;
  b[victimCell] = EMPTY;
  b[to] = static_cast<uint8_t>(mover);
  int exposed = 0;
  if (d != 0 && d != directionTable[to * 128 + k]) exposed = sliderOnRay(position, k, d, side == BLACK);
  int dv = directionTable[victimCell * 128 + k];
  if (!exposed && dv != 0 && dv != directionTable[to * 128 + k]) exposed = sliderOnRay(position, k, dv, side == BLACK);
  b[to] = EMPTY;
  b[victimCell] = static_cast<uint8_t>(victim);
  b[from] = static_cast<uint8_t>(mover);
  return exposed;
}

namespace {
// Discovered check through cell `through`, excluding the line `excluded` along which the
// moved piece itself stands from the enemy king.
int discoveredCheck(const Position& position, int k, int through, int excluded, bool white) {
  int c = directionTable[through * 128 + k];
  if (c == 0 || c == excluded) return 0;
  int t = rayFirstPiece(position, k, c);
  int p = position.board[t];
  if (isOrthogonalStep(c)) {
    if (white ? (p == WHITE_ROOK || p == WHITE_QUEEN) : (p == BLACK_ROOK || p == BLACK_QUEEN)) return t;
  } else {
    if (white ? (p == WHITE_BISHOP || p == WHITE_QUEEN) : (p == BLACK_BISHOP || p == BLACK_QUEEN)) return t;
  }
  return 0;
}

// The first piece from k along step h stands on `to` (`to` itself is not looked at).
inline bool rayReaches(const Position& position, int k, int h, int to) {
  int t = k + h;
  while (t != to && position.board[t] == EMPTY) t += h;
  return t == to;
}

// A pawn taking en passant empties two cells: it checks directly, or uncovers a line
// through the captured pawn's cell, or one through its own starting cell.
int enPassantGivesCheck(Position& position, int k, int from, int to, bool white) {
  uint8_t* b = position.board;
  int pawn = b[from], oldTo = b[to];
  b[from] = EMPTY;
  b[to] = static_cast<uint8_t>(pawn);
  int h = directionTable[to * 128 + k];
  int direct = 0;
  if (white ? (to == k + 9 || to == k + 11) : (to == k - 9 || to == k - 11)) {
    direct = to;
  } else {
    int victimCell = white ? to + 10 : to - 10;
    int victim = b[victimCell];
    b[victimCell] = EMPTY;
    direct = discoveredCheck(position, k, victimCell, h, white);
    b[victimCell] = static_cast<uint8_t>(victim);
  }
  int discovered = discoveredCheck(position, k, from, h, white);
  b[to] = static_cast<uint8_t>(oldTo);
  b[from] = static_cast<uint8_t>(pawn);
  if (direct == 0) return discovered;
  if (discovered != 0) return DOUBLE_CHECK;
  return direct;
}
}  // namespace

int givesCheckFully(int side, Move move, Position& position) {
  uint8_t* b = position.board;
  int from = moveFrom(move), to = moveTo(move);
  bool white = side == WHITE;
  int k = white ? position.blackList[KING_SLOT] : position.whiteList[KING_SLOT];
  if (from >= 124) {
    int king = white ? position.whiteList[KING_SLOT] : position.blackList[KING_SLOT];
    int r = from == CASTLE_WHITE_SHORT ? F1 : from == CASTLE_WHITE_LONG ? D1 : from == CASTLE_BLACK_SHORT ? F8 : D8;
    int oldKing = b[king], oldR = b[r];
    b[king] = EMPTY;
    b[r] = white ? WHITE_ROOK : BLACK_ROOK;
    int d = directionTable[r * 128 + k];
    int result = 0;
    if (isOrthogonalStep(d) && rayFirstPiece(position, k, d) == r) result = r;
    b[r] = static_cast<uint8_t>(oldR);
    b[king] = static_cast<uint8_t>(oldKing);
    return result;
  }
  int p = b[from];
  int type = p & 7;
  if (type == PAWN && to == position.epSquare) return enPassantGivesCheck(position, k, from, to, white);
  int placed = p;
  if (type == PAWN && cellRank(to) == (white ? 8 : 1)) placed = (white ? 3 : 11) + movePromotion(move);
  // Only `from` is emptied on the board: the direct tests below stop at `to` themselves,
  // and `to` cannot lie on a line of discovery (that line leads from the king through
  // `from` in a direction other than the one towards `to`).
  b[from] = EMPTY;
  int h = directionTable[to * 128 + k];
  int direct = 0, discovered = 0;
  switch (placed & 7) {
    case PAWN:
      if (white ? (to == k + 9 || to == k + 11) : (to == k - 9 || to == k - 11)) direct = to;
      break;
    case BISHOP:
      if (isDiagonalStep(h) && rayReaches(position, k, h, to)) direct = to;
      break;
    case KNIGHT:
      if (knightAdjacent[to - k]) direct = to;
      break;
    case ROOK:
      if (isOrthogonalStep(h) && rayReaches(position, k, h, to)) direct = to;
      break;
    case QUEEN:
      if (h != 0 && rayReaches(position, k, h, to)) direct = to;
      break;
    default: break;
  }
  // Most pieces stand on no line with the enemy king, or move along the one they are on.
  int c = directionTable[from * 128 + k];
  if (type != QUEEN && c != 0 && c != h) discovered = discoveredCheck(position, k, from, h, white);
  b[from] = static_cast<uint8_t>(p);
  if (direct == 0) return discovered;
  if (discovered != 0) return DOUBLE_CHECK;
  return direct;
}

int findCheckers(Position& position) {
  int side = position.sideToMove;
  if (!inCheck(position, side)) return 0;
  static thread_local MoveList scratch;
  scratch.captureCount = 0;
  scratch.quietCount = 0;
  int enemy = otherSide(side);
  findMovesToCell(position, kingCell(position, side), scratch, enemy, FIND_CHECKERS);
  if (scratch.captureCount > 1) return DOUBLE_CHECK;
  if (scratch.captureCount == 1) return moveFrom(scratch.moves[1]);
  // Only the two kings stand side by side: no piece gives check.
  return 0;
}
