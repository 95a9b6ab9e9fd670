#pragma once
// The selective parts of the search: null-move pruning, the few-moves rule at the
// frontier, the frontier tactics tests and the fractional extensions.

#include "board/position.h"
#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/mate_threats.h"
#include "movegen/move.h"
#include "search/worker.h"

// Move classes beside the move maker's result codes: the frontier tests raise an
// ordinary move to one of these. A queen tactic is no longer an ordinary move, so it is
// searched instead of going to the quiescence search at the horizon, but it does not earn
// the whole ply of a pawn push. Its value is its own: only its place among the codes
// counts.
constexpr int CLASS_QUEEN_TACTIC = 31001;
static_assert(MADE_QUIET < CLASS_QUEEN_TACTIC && CLASS_QUEEN_TACTIC < MADE_PAWN_TO_SEVENTH &&
              CLASS_QUEEN_TACTIC != MADE_LAST_PIECE_CAPTURE);
// A mate threat shares its code with a king taking on h7 (h2): both earn half a ply, and
// both still count as ordinary moves at the horizon.
constexpr int CLASS_MATE_THREAT = MADE_KING_TAKES_ON_H;

// tryNullMove's answer when the node goes on normally.
constexpr int NULL_MOVE_NO_CUTOFF = 32000;

// side's material besides its pawns.
inline int nonPawnMaterial(const Position& position, int side) {
  return side == WHITE ? position.whiteMaterial - 100 * position.whitePawnCount
                       : position.blackMaterial - 100 * position.blackPawnCount;
}

// The null-move search proper, once the quick conditions below allow it; npm is the
// mover's material besides its pawns.
int tryNullMoveSearch(SearchWorker& w, int side, int ply, int depth, int alpha, int beta, int npm);
// A cutoff score when passing the move still fails high, SEARCH_ABORTED, or
// NULL_MOVE_NO_CUTOFF. The quick conditions are tested inline, since most nodes stop
// there: a null move just played, too little depth, check, the null move switched off,
// or too little material besides the pawns.
inline int tryNullMove(SearchWorker& w, int side, int ply, int depth, int alpha, int beta, NullMoveRule nullRule) {
  int npm = nonPawnMaterial(w.position, side);
  if (nullRule == NO_NULL_MOVE || depth <= 2 || w.moveStack[ply].checkInfo != 0 || !w.nullMoveAllowed || npm <= 499)
    return NULL_MOVE_NO_CUTOFF;
  return tryNullMoveSearch(w, side, ply, depth, alpha, beta, npm);
}

// The parent's material balance, read from its saved tail.
inline int parentMaterialBalance(SearchWorker& w, int ply) { return w.positionStack[ply - 1].materialBalance; }

inline void adjustFewMovesLimit(SearchWorker& w, int side, int ply, int alpha, int beta) {
  MoveList& list = w.moveStack[ply];
  if (ply < 2 || (side == BLACK && parentMaterialBalance(w, ply) > beta + 350) ||
      (side == WHITE && parentMaterialBalance(w, ply) < alpha - 350))
    --list.fewMovesLimit;
}

constexpr int FULL_PLY = 32;  // extension credit is counted in 1/32 ply

// The child's depth; sets this ply's extension credit and the child's few-moves limit.
inline int computeExtension(SearchWorker& w, int depth, int ply, int moveClass, Move move, int givesCheckCell) {
  MoveList& list = w.moveStack[ply];
  const MoveList& parent = w.moveStack[ply - 1];
  const Position& position = w.position;
  int childDepth = depth - 1;
  int credit = parent.extensionCredit;
  int to = moveTo(move);
  // Castling, a trade and a capture lie at or below MADE_CAPTURE; the pawn pushes and the
  // queen's raid on the king's shelter lie at or above MADE_PAWN_TO_SEVENTH.
  static_assert(MADE_CASTLING < MADE_CAPTURE && MADE_CAPTURE < MADE_PAWN_CAPTURE);
  static_assert(MADE_LAST_PIECE_CAPTURE < MADE_PAWN_TO_SEVENTH && MADE_PAWN_TO_SEVENTH < MADE_PAWN_TO_SIXTH &&
                MADE_PAWN_TO_SIXTH < MADE_QUEEN_TAKES_SHELTER_PAWN);
  if (moveClass == MADE_LAST_PIECE_CAPTURE && parent.moveKind <= MADE_CAPTURE) {
    // Taking the last piece right after a capture: see the pawn ending to its end.
    childDepth += ply < 4 ? 3 : 2;
  } else if (moveClass >= MADE_PAWN_TO_SEVENTH || givesCheckCell != 0) {
    credit += FULL_PLY;
  } else if (list.quietCount == 1) {
    bool kingTakesChecker = moveSlot(move) == KING_SLOT && !isCastling(move) && to == list.checkInfo;
    credit += kingTakesChecker ? 8 : 24;
  } else if (to == parent.moveKind) {
    // A recapture: the child must not see it as a trade offer again.
    list.moveKind = MADE_QUIET;
    if (position.whitePieceCount == 1 && position.blackPieceCount == 1)
      credit += FULL_PLY;
    else
      credit += list.checkInfo != 0 ? 8 : 24;
  } else if (moveClass == CLASS_MATE_THREAT) {
    credit += 16;
  } else if (list.quietCount <= 2) {
    credit += 8;
  }
  if (credit >= FULL_PLY) {
    credit -= FULL_PLY;
    childDepth += 1;
  }
  list.extensionCredit = credit;
  // Below the horizon the child gets the narrow few-moves limit, unless the move was
  // castling, a trade or a plain capture (of a piece or a pawn), which lie below the
  // king's capture on h7.
  static_assert(MADE_CAPTURE < MADE_KING_TAKES_ON_H && MADE_PAWN_CAPTURE < MADE_KING_TAKES_ON_H);
  w.moveStack[ply + 1].fewMovesLimit = (childDepth < 1 && list.moveKind >= MADE_KING_TAKES_ON_H) ? 1 : 2;
  return childDepth;
}
// True when side's queen on queenCell is pinned to its king by an enemy bishop or rook.
inline bool isQueenPinned(const Position& position, int queenCell, int side) {
  const uint8_t* own = listOf(position, side);
  int k = own[KING_SLOT];
  int step = directionTable[queenCell * 128 + k];
  if (step == 0) return false;
  const uint8_t* b = position.board;
  int t = k + step;
  while (b[t] == EMPTY) t += step;
  int queen = side == WHITE ? WHITE_QUEEN : BLACK_QUEEN;
  if (b[t] != queen) return false;
  t += step;
  while (b[t] == EMPTY) t += step;
  int bishop = side == WHITE ? BLACK_BISHOP : WHITE_BISHOP;
  int rook = side == WHITE ? BLACK_ROOK : WHITE_ROOK;
  return (b[t] == bishop && isDiagonalStep(step)) || (b[t] == rook && isOrthogonalStep(step));
}

// A piece-list slot of the node's position before its move, read from its saved tail.
inline int savedListSlot(SearchWorker& w, int ply, int side, int slot) {
  return listOf(w.positionStack[ply], side)[slot];
}

// After a quiet, non-checking move: true when the move is scored at once (the opponent
// threatens mate), else it may raise moveClass. Inline: the search calls it for nearly
// every move it makes, and the call itself cost as much as its quick exits.
[[gnu::always_inline]] inline bool frontierTests(SearchWorker& w, int side, int ply, int depth, NullMoveRule nullRule,
                                                 Move move, int& moveClass, int& score, PvEnd& end) {
  Position& position = w.position;
  if (w.moveStack[ply + 1].checkInfo != 0) return false;
  if (position.whitePieceCount <= 1 && position.blackPieceCount <= 1) return false;
  int other = otherSide(side);
  int threat = side == WHITE ? blackThreatensMate(position, depth) : whiteThreatensMate(position, depth);
  if (threat != 0) {
    countNode(w);
    // The mover is mated two plies on.
    score = side == WHITE ? ply - (MATE_SCORE - 2) : (MATE_SCORE - 2) - ply;
    end = PV_END_MATE_THREAT;
    return true;
  }
  int to = moveTo(move);
  // Only an ordinary move is raised: castling, a trade, a capture, a quiet move. The
  // codes that earn a closer look of their own lie above MADE_QUIET.
  static_assert(MADE_PAWN_CAPTURE < MADE_QUIET && MADE_KING_TAKES_ON_H < MADE_QUIET && MADE_EN_PASSANT < MADE_QUIET);
  static_assert(MADE_QUIET < MADE_LAST_PIECE_CAPTURE && MADE_QUIET < MADE_PAWN_TO_SEVENTH);
  if (moveClass <= MADE_QUIET) {
    if (to == w.moveStack[ply - 1].moveKind && savedListSlot(w, ply, other, QUEEN_SLOT) == to)
      moveClass = CLASS_QUEEN_TACTIC;
    if (depth > 1 && (side == WHITE ? whiteThreatensMate(position, depth) : blackThreatensMate(position, depth)))
      moveClass = CLASS_MATE_THREAT;
  }
  bool nodeInCheck = w.moveStack[ply].checkInfo != 0;
  if (depth == 1 || nullRule == NO_NULL_MOVE || (nodeInCheck && depth == 0)) {
    int queen = listOf(position, other)[QUEEN_SLOT];
    if (queen != EMPTY_SLOT && isQueenPinned(position, queen, other)) moveClass = CLASS_QUEEN_TACTIC;
  }
  return false;
}
