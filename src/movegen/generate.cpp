#include "movegen/generate.h"

#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/side.h"

namespace {

template <int SIDE>
inline void pawnMoves(const Position& position, MoveList& list, int f, int slot) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  int ahead = f + S::forward;
  if (b[ahead] == EMPTY) {
    if (cellRank(f) == S::seventhRank) {
      addCapture(list, makeMoveWord(f, ahead, 3, slot));
    } else {
      addQuiet(list, makeMoveWord(f, ahead, 3, slot));
      if (f >= S::doubleStepFirst && f < S::doubleStepFirst + 8 && b[ahead + S::forward] == EMPTY)
        addQuiet(list, makeMoveWord(f, ahead + S::forward, 3, slot));
    }
  }
  int left = f + S::captureLeft, right = f + S::captureRight;
  addCaptureIf(list, makeMoveWord(f, left, 3, slot), S::isEnemy(b[left]) | (left == position.epSquare));
  addCaptureIf(list, makeMoveWord(f, right, 3, slot), S::isEnemy(b[right]) | (right == position.epSquare));
}

// The captures and the promotion push of a pawn on f. With pawn false (a slot without a
// pawn) the tests read the cells around g instead, a harmless cell, and keep nothing: the
// capture generator runs the pawn slots without a jump on which of them hold pawns.
template <int SIDE>
inline void pawnCaptures(const Position& position, MoveList& list, int f, int slot, bool pawn = true, int g = 0) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  if (pawn) g = f;
  int left = g + S::captureLeft, right = g + S::captureRight;
  addCaptureIf(list, makeMoveWord(f, left, 3, slot), pawn & (S::isEnemy(b[left]) | (left == position.epSquare)));
  addCaptureIf(list, makeMoveWord(f, right, 3, slot), pawn & (S::isEnemy(b[right]) | (right == position.epSquare)));
  if (cellRank(g) == S::seventhRank && b[g + S::forward] == EMPTY)
    addCapture(list, makeMoveWord(f, g + S::forward, 3, slot));
}

// One step of a knight or king, the step known at compile time.
template <int SIDE, bool CAPTURES_ONLY, int STEP>
inline void stepTo(const uint8_t* b, MoveList& list, int f, int slot) {
  using S = Side<SIDE>;
  int t = f + STEP;
  int code = b[t];
  Move m = makeMoveWord(f, t, 0, slot);
  if (!CAPTURES_ONLY) addQuietIf(list, m, code == EMPTY);
  addCaptureIf(list, m, S::isEnemy(code));
}

// One ray of a line piece, the step known at compile time.
template <int SIDE, bool CAPTURES_ONLY, int STEP>
inline void rayFrom(const uint8_t* b, MoveList& list, int f, int slot) {
  using S = Side<SIDE>;
  int t;
  if constexpr (STEP == 1 || STEP == -1) {
    // Along the rank the first piece is found without walking.
    t = firstOnRank<STEP>(b, f);
    if (!CAPTURES_ONLY)
      for (int u = f + STEP; u != t; u += STEP) addQuiet(list, makeMoveWord(f, u, 0, slot));
  } else {
    t = f + STEP;
    while (b[t] == EMPTY) {
      if (!CAPTURES_ONLY) addQuiet(list, makeMoveWord(f, t, 0, slot));
      t += STEP;
    }
  }
  addCaptureIf(list, makeMoveWord(f, t, 0, slot), S::isEnemy(b[t]));
}

// The steps in the order of knightSteps, kingSteps, bishopSteps, rookSteps and
// queenSteps: the order moves are generated in decides ties in the move ordering.
template <int SIDE, bool CAPTURES_ONLY>
inline void knightMoves(const uint8_t* b, MoveList& list, int f, int slot) {
  stepTo<SIDE, CAPTURES_ONLY, -21>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, -19>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, -12>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, -8>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, 8>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, 12>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, 19>(b, list, f, slot);
  stepTo<SIDE, CAPTURES_ONLY, 21>(b, list, f, slot);
}

template <int SIDE, bool CAPTURES_ONLY>
inline void kingMoves(const uint8_t* b, MoveList& list, int f) {
  stepTo<SIDE, CAPTURES_ONLY, 1>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, 9>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, 10>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, 11>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, -1>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, -9>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, -10>(b, list, f, KING_SLOT);
  stepTo<SIDE, CAPTURES_ONLY, -11>(b, list, f, KING_SLOT);
}

template <int SIDE, bool CAPTURES_ONLY>
inline void bishopMoves(const uint8_t* b, MoveList& list, int f, int slot) {
  rayFrom<SIDE, CAPTURES_ONLY, 9>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -9>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -11>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, 11>(b, list, f, slot);
}

template <int SIDE, bool CAPTURES_ONLY>
inline void rookMoves(const uint8_t* b, MoveList& list, int f, int slot) {
  rayFrom<SIDE, CAPTURES_ONLY, 1>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -1>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -10>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, 10>(b, list, f, slot);
}

template <int SIDE, bool CAPTURES_ONLY>
inline void queenMoves(const uint8_t* b, MoveList& list, int f, int slot) {
  rayFrom<SIDE, CAPTURES_ONLY, 1>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -1>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, 9>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -9>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -10>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, 10>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, -11>(b, list, f, slot);
  rayFrom<SIDE, CAPTURES_ONLY, 11>(b, list, f, slot);
}

// Moves of whatever piece stands on cell f (a pawn slot may hold a promoted piece).
template <int SIDE, bool CAPTURES_ONLY>
inline void pieceMoves(const Position& position, MoveList& list, int f, int slot) {
  using S = Side<SIDE>;
  // Nearly always a pawn: test for it before the switch.
  if (position.board[f] == S::pawn) {
    if (CAPTURES_ONLY)
      pawnCaptures<SIDE>(position, list, f, slot);
    else
      pawnMoves<SIDE>(position, list, f, slot);
    return;
  }
  switch (position.board[f] & 7) {
    case PAWN:
      if (CAPTURES_ONLY)
        pawnCaptures<SIDE>(position, list, f, slot);
      else
        pawnMoves<SIDE>(position, list, f, slot);
      break;
    case KNIGHT: knightMoves<SIDE, CAPTURES_ONLY>(position.board, list, f, slot); break;
    case BISHOP: bishopMoves<SIDE, CAPTURES_ONLY>(position.board, list, f, slot); break;
    case ROOK: rookMoves<SIDE, CAPTURES_ONLY>(position.board, list, f, slot); break;
    case QUEEN: queenMoves<SIDE, CAPTURES_ONLY>(position.board, list, f, slot); break;
    default: break;
  }
}

// The pawn slots of the capture generator, in slot order. An empty slot (cell
// EMPTY_SLOT, a border cell) is tested as a pawn on e4 that keeps nothing; a promoted
// piece in a pawn slot, a rare case, gets its moves the ordinary way.
template <int SIDE>
inline void pawnSlotCaptures(const Position& position, MoveList& list, const uint8_t* pieces) {
  using S = Side<SIDE>;
  for (int slot = 0; slot < FIRST_KNIGHT_SLOT; ++slot) {
    int f = pieces[slot];
    bool pawn = position.board[f] == S::pawn;
    if (!pawn && f != EMPTY_SLOT)
      pieceMoves<SIDE, true>(position, list, f, slot);
    else
      pawnCaptures<SIDE>(position, list, f, slot, pawn, E4);
  }
}

// Castling works the same in ordinary chess and Chess960: the king is in slot 15, the
// castling rooks in slots 12 (queen side) and 13 (king side), and the king and rook end
// on g/f or c/d of their back rank. Cells the king passes must not be attacked, cells
// either piece passes or lands on must be empty except for the two pieces themselves.
template <int SIDE>
inline void castlingMoves(const Position& position, MoveList& list) {
  using S = Side<SIDE>;
  const uint8_t* b = position.board;
  const uint8_t* pieces = S::white ? position.whiteList : position.blackList;
  int rights = S::castle(position);
  int k = pieces[KING_SLOT];
  int g = S::backRank + 8, f = S::backRank + 7, d = S::backRank + 5, c = S::backRank + 4;
  if (rights == 0 || rights == 1) {
    int r = pieces[KINGSIDE_ROOK_SLOT];
    if (r != EMPTY_SLOT && r > k && (k - S::backRank) / 10 == 0) {
      bool ok = rayFirstPiece(position, k, 1) == r;
      for (int t = k + 1; ok && t < r; ++t)
        if (isAttacked(position, t, SIDE)) ok = false;
      for (int t = r; ok && t <= g; ++t)
        if ((t != r && b[t] != EMPTY) || isAttacked(position, t, SIDE)) ok = false;
      if (ok && k == g && b[f] != EMPTY) ok = false;
      if (ok) addQuiet(list, makeMoveWord(S::shortCastle, g, 3, KING_SLOT));
    }
  }
  if (rights == 0 || rights == 2) {
    int r = pieces[QUEENSIDE_ROOK_SLOT];
    // The cells are tested with the rook still in place. An enemy rook or queen in the
    // corner reaches c1 (c8) once the castling rook has left b1 (b8), so it forbids
    // castling when b1 is empty or holds that rook; any other piece on b1 still shields.
    int corner = b[S::backRank + 2], b1 = S::backRank + 3;
    bool cornerAttacks = (corner == S::enemyRook || corner == S::enemyQueen) && (b[b1] == EMPTY || r == b1);
    if (r != EMPTY_SLOT && r < k && !cornerAttacks) {
      bool ok = rayFirstPiece(position, k, -1) == r;
      for (int t = k - 1; ok && t > r; --t)
        if (t >= c && isAttacked(position, t, SIDE)) ok = false;
      for (int t = r; ok && t >= c; --t)
        if ((t != r && b[t] != EMPTY) || isAttacked(position, t, SIDE)) ok = false;
      if (ok && k <= c && b[d] != EMPTY) ok = false;
      if (ok && k == c - 1 && (b[c] != EMPTY || isAttacked(position, c, SIDE))) ok = false;
      if (ok) addQuiet(list, makeMoveWord(S::longCastle, c, 3, KING_SLOT));
    }
  }
}

// Every generator starts from empty counts and a cleared extension word; the move
// words themselves are left as they are.
inline void startList(MoveList& list) {
  list.quietCount = 0;
  list.captureCount = 0;
  list.extensionCredit = 0;
}

// Full generation (castling first, then slots 0..14, then the king) or, with
// CAPTURES_ONLY, captures and promotion pushes in the same order.
template <int SIDE, bool CAPTURES_ONLY>
MoveList& generation(Position& position, MoveList& list) {
  using S = Side<SIDE>;
  startList(list);
  const uint8_t* pieces = S::list(position);
  const uint8_t* b = position.board;
  if (!CAPTURES_ONLY && list.checkInfo == 0) castlingMoves<SIDE>(position, list);
  // Only the pawn slots can hold a piece of any type (a promoted or surplus piece); the
  // other slots always hold their own type, so their moves need no look at the board.
  if (CAPTURES_ONLY) {
    pawnSlotCaptures<SIDE>(position, list, pieces);
  } else {
    for (int slot = 0; slot < FIRST_KNIGHT_SLOT; ++slot)
      if (pieces[slot] != EMPTY_SLOT) pieceMoves<SIDE, CAPTURES_ONLY>(position, list, pieces[slot], slot);
  }
  for (int slot = FIRST_KNIGHT_SLOT; slot < FIRST_KNIGHT_SLOT + 2; ++slot)
    if (pieces[slot] != EMPTY_SLOT) knightMoves<SIDE, CAPTURES_ONLY>(b, list, pieces[slot], slot);
  for (int slot = FIRST_BISHOP_SLOT; slot < FIRST_BISHOP_SLOT + 2; ++slot)
    if (pieces[slot] != EMPTY_SLOT) bishopMoves<SIDE, CAPTURES_ONLY>(b, list, pieces[slot], slot);
  for (int slot = QUEENSIDE_ROOK_SLOT; slot <= KINGSIDE_ROOK_SLOT; ++slot)
    if (pieces[slot] != EMPTY_SLOT) rookMoves<SIDE, CAPTURES_ONLY>(b, list, pieces[slot], slot);
  if (pieces[QUEEN_SLOT] != EMPTY_SLOT) queenMoves<SIDE, CAPTURES_ONLY>(b, list, pieces[QUEEN_SLOT], QUEEN_SLOT);
  kingMoves<SIDE, CAPTURES_ONLY>(b, list, pieces[KING_SLOT]);
  return list;
}

template <int SIDE>
void movesToCell(Position& position, int t, MoveList& list, FindMode mode) {
  using S = Side<SIDE>;
  uint8_t* b = position.board;
  const uint8_t* pieces = S::list(position);
  auto add = [&](Move m, bool quiet) {
    if (mode != FIND_CHECKERS && leavesKingExposed(position, m, SIDE)) return;
    if (quiet)
      addQuiet(list, m);
    else
      addCapture(list, m);
  };
  auto slotOf = [&](int cell) {
    for (int s = 0; s < 14; ++s)
      if (pieces[s] == cell) return s;
    return static_cast<int>(QUEEN_SLOT);
  };
  auto pawnSlot = [&](int cell) {
    for (int s = 0; s < 8; ++s)
      if (pieces[s] == cell) return s;
    return 0;
  };
  if (mode != FIND_BLOCK) {
    // Pawns that capture on t stand one rank behind it, diagonally.
    int a = t - S::captureLeft, c = t - S::captureRight;
    if (b[a] == S::pawn) add(makeMoveWord(a, t, 3, pawnSlot(a)), false);
    if (b[c] == S::pawn) add(makeMoveWord(c, t, 3, pawnSlot(c)), false);
    if (position.epSquare != NO_SQUARE && t == position.epSquare - S::forward) {
      // t holds the pawn that just made a double step: take it en passant.
      int ep = position.epSquare;
      if (b[t - 1] == S::pawn) add(makeMoveWord(t - 1, ep, 0, pawnSlot(t - 1)), false);
      if (b[t + 1] == S::pawn) add(makeMoveWord(t + 1, ep, 0, pawnSlot(t + 1)), false);
    }
  } else {
    int behind = t - S::forward;
    if (b[behind] == S::pawn) {
      add(makeMoveWord(behind, t, 3, pawnSlot(behind)), true);
    } else if (b[behind] == EMPTY && cellRank(t) == (S::white ? 4 : 5) && b[behind - S::forward] == S::pawn) {
      add(makeMoveWord(behind - S::forward, t, 3, pawnSlot(behind - S::forward)), true);
    }
  }
  bool quiet = mode == FIND_BLOCK;
  for (int s : knightSteps)
    if (b[t + s] == S::knight) add(makeMoveWord(t + s, t, 0, slotOf(t + s)), quiet);
  for (int d : bishopSteps) {
    int f = rayFirstPiece(position, t, d);
    if (b[f] == S::bishop || b[f] == S::queen) add(makeMoveWord(f, t, 0, slotOf(f)), quiet);
  }
  for (int d : rookSteps) {
    int f = rayFirstPiece(position, t, d);
    if (b[f] == S::rook || b[f] == S::queen) add(makeMoveWord(f, t, 0, slotOf(f)), quiet);
  }
}

template <int SIDE>
MoveList& evasionGeneration(Position& position, MoveList& list) {
  using S = Side<SIDE>;
  startList(list);
  uint8_t* b = position.board;
  int c = list.checkInfo;
  int k = S::list(position)[KING_SLOT];
  if (c != DOUBLE_CHECK) movesToCell<SIDE>(position, c, list, FIND_CAPTURE);
  int king = b[k];
  b[k] = EMPTY;  // the king must not shield its own flight cells from a line piece
  for (int s : kingSteps) {
    int t = k + s;
    int code = b[t];
    if (code == EMPTY) {
      if (!isAttacked(position, t, SIDE)) addQuiet(list, makeMoveWord(k, t, 0, KING_SLOT));
    } else if (S::isEnemy(code)) {
      if (!isAttacked(position, t, SIDE)) addCapture(list, makeMoveWord(k, t, 0, KING_SLOT));
    }
  }
  b[k] = static_cast<uint8_t>(king);
  if (c != DOUBLE_CHECK && !contactCheck[k - c]) {
    int d = directionTable[k * 128 + c];
    for (int t = c + d; t != k; t += d) movesToCell<SIDE>(position, t, list, FIND_BLOCK);
  }
  return list;
}

template <int SIDE>
MoveList& heavyGeneration(MoveList& list, Position& position) {
  using S = Side<SIDE>;
  startList(list);
  const uint8_t* pieces = S::list(position);
  for (int slot = QUEENSIDE_ROOK_SLOT; slot <= QUEEN_SLOT; ++slot) {
    int f = pieces[slot];
    if (f == EMPTY_SLOT) continue;
    if (slot == QUEEN_SLOT)
      queenMoves<SIDE, false>(position.board, list, f, slot);
    else
      rookMoves<SIDE, false>(position.board, list, f, slot);
  }
  return list;
}

}  // namespace

MoveList& generateWhiteMoves(Position& position, MoveList& list) { return generation<WHITE, false>(position, list); }
MoveList& generateBlackMoves(Position& position, MoveList& list) { return generation<BLACK, false>(position, list); }

MoveList& generateMoves(MoveList& list, Position& position, int side) {
  list.checkInfo = inCheck(position, side);
  return side == WHITE ? generateWhiteMoves(position, list) : generateBlackMoves(position, list);
}

MoveList& generateWhiteCaptures(Position& position, MoveList& list) { return generation<WHITE, true>(position, list); }
MoveList& generateBlackCaptures(Position& position, MoveList& list) { return generation<BLACK, true>(position, list); }
MoveList& generateWhiteEvasions(Position& position, MoveList& list) { return evasionGeneration<WHITE>(position, list); }
MoveList& generateBlackEvasions(Position& position, MoveList& list) { return evasionGeneration<BLACK>(position, list); }
MoveList& generateWhiteHeavyMoves(MoveList& list, Position& position) { return heavyGeneration<WHITE>(list, position); }
MoveList& generateBlackHeavyMoves(MoveList& list, Position& position) { return heavyGeneration<BLACK>(list, position); }

void findMovesToCell(Position& position, int cell, MoveList& list, int side, FindMode mode) {
  if (side == WHITE)
    movesToCell<WHITE>(position, cell, list, mode);
  else
    movesToCell<BLACK>(position, cell, list, mode);
}
