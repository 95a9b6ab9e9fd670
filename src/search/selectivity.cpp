#include "search/selectivity.h"

#include <cstddef>

#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/mate_threats.h"
#include "board/keys.h"
#include "search/search_state.h"
#include "search/transposition.h"

namespace {
constexpr int FULL_PLY = 32;  // extension credit is counted in 1/32 ply

int nonPawnMaterial(const Position& position, int side) {
  return side == WHITE ? position.whiteMaterial - 100 * position.whitePawnCount
                       : position.blackMaterial - 100 * position.blackPawnCount;
}

// The parent's material balance, read from its saved tail.
int parentMaterialBalance(int ply) {
  const uint8_t* tail = searchState.positionStack[ply - 1].bytes;
  constexpr std::size_t at = offsetof(Position, materialBalance) - TAIL_OFFSET;
  return static_cast<int16_t>(tail[at] | tail[at + 1] << 8);
}
}  // namespace

int tryNullMove(int side, int ply, int depth, int alpha, int beta, int noNull) {
  Position& position = searchState.position;
  MoveList& list = searchState.moveStack[ply];
  int npm = nonPawnMaterial(position, side);
  if (noNull != 0 || depth <= 2 || list.checkInfo != 0 || !searchState.nullMoveAllowed || npm <= 499)
    return NULL_MOVE_NO_CUTOFF;
  int e = evaluate(position, alpha - 210, beta + 210);
  if (side == WHITE ? e + 200 < beta : e - 200 > alpha) return NULL_MOVE_NO_CUTOFF;
  int nullDepth = (depth > 6 && npm > 900) ? depth - 4 : depth - 3;
  if (nullDepth < 2) nullDepth = 0;
  MoveList& child = searchState.moveStack[ply + 1];
  child.checkInfo = 0;
  Move nullMove = NO_MOVE;
  // Zugzwang guard: with little material and few moves, passing may be the best move.
  if (depth > 3 && npm < 1000) {
    list.checkInfo = 0;
    if (side == WHITE)
      generateWhiteMoves(position, list);
    else
      generateBlackMoves(position, list);
    if (list.captureCount + list.quietCount < 10) return NULL_MOVE_NO_CUTOFF;
  }
  // The child reads its parent's saved position; the passed turn is a quiet move that
  // carries the node's credit unchanged.
  saveTail(position, searchState.positionStack[ply]);
  list.moveKind = MADE_QUIET;
  list.extensionCredit = searchState.moveStack[ply - 1].extensionCredit;
  child.fewMovesLimit = nullDepth < 1 ? 1 : 2;
  toggleNullMove(position);
  int windowAlpha = side == WHITE ? beta - 1 : alpha;
  int windowBeta = side == WHITE ? beta : alpha + 1;
  HashBucket* bucket = bucketOf(hashIndexKey(position));
  int score = -NO_SCORE;
  probeHash(bucket, ply, nullDepth, windowAlpha, windowBeta, 0, score, nullMove);
  if (score == -NO_SCORE) score = search(side ^ 3, ply, nullDepth, windowAlpha, windowBeta, nullMove, 1);
  if (score == SEARCH_ABORTED) {
    toggleNullMove(position);
    return SEARCH_ABORTED;
  }
  storeHash(bucket, score, nullMove, windowAlpha, windowBeta, ply, nullDepth);
  toggleNullMove(position);
  if (side == WHITE && score >= beta) return beta;
  if (side == BLACK && score <= alpha) return alpha;
  return NULL_MOVE_NO_CUTOFF;
}

void adjustFewMovesLimit(int side, int ply, int alpha, int beta) {
  MoveList& list = searchState.moveStack[ply];
  if (ply < 2 || (side == BLACK && parentMaterialBalance(ply) > beta + 350) ||
      (side == WHITE && parentMaterialBalance(ply) < alpha - 350))
    --list.fewMovesLimit;
}

int computeExtension(int depth, int ply, int moveClass, Move move, int givesCheckCell) {
  MoveList& list = searchState.moveStack[ply];
  const MoveList& parent = searchState.moveStack[ply - 1];
  const Position& position = searchState.position;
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
  searchState.moveStack[ply + 1].fewMovesLimit = (childDepth < 1 && list.moveKind >= MADE_KING_TAKES_ON_H) ? 1 : 2;
  return childDepth;
}
