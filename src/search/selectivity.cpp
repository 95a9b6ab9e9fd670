#include "search/selectivity.h"

#include <cassert>

#include "board/keys.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/mate_threats.h"
#include "search/transposition.h"
#include "search/worker.h"

int tryNullMoveSearch(SearchWorker& w, int side, int ply, int depth, int alpha, int beta, int npm) {
  Position& position = w.position;
  MoveList& list = w.moveStack[ply];
  // The bucket of the position with the turn passed is fetched while the evaluation runs.
  uint32_t nullKey = hashIndexKey(position) ^ indexRandoms[8] ^ indexRandoms[position.epSquare] ^
                     indexRandoms[position.epSquare ^ 128];
  prefetchBucket(w.table, nullKey);
  int e = evaluate(position, alpha - 210, beta + 210, w.pawnCache, w.eval);
  if (side == WHITE ? e + 200 < beta : e - 200 > alpha) return NULL_MOVE_NO_CUTOFF;
  int nullDepth = (depth > 6 && npm > 900) ? depth - 4 : depth - 3;
  if (nullDepth < 2) nullDepth = 0;
  MoveList& child = w.moveStack[ply + 1];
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
  saveTail(position, w.positionStack[ply]);
  list.moveKind = MADE_QUIET;
  list.extensionCredit = w.moveStack[ply - 1].extensionCredit;
  child.fewMovesLimit = nullDepth < 1 ? 1 : 2;
  toggleNullMove(position);
  assert(hashIndexKey(position) == nullKey);
  int windowAlpha = side == WHITE ? beta - 1 : alpha;
  int windowBeta = side == WHITE ? beta : alpha + 1;
  HashBucket* bucket = bucketOf(w.table, hashIndexKey(position));
  int score = -NO_SCORE;
  probeHash(bucket, position, ply, nullDepth, windowAlpha, windowBeta, 0, w.table.age, score, nullMove);
  if (score == -NO_SCORE)
    score = search(w, otherSide(side), ply, nullDepth, windowAlpha, windowBeta, nullMove, NO_NULL_MOVE);
  if (score == SEARCH_ABORTED) {
    toggleNullMove(position);
    return SEARCH_ABORTED;
  }
  storeHash(bucket, position, score, nullMove, windowAlpha, windowBeta, ply, nullDepth, w.table.age);
  toggleNullMove(position);
  if (side == WHITE && score >= beta) return beta;
  if (side == BLACK && score <= alpha) return alpha;
  return NULL_MOVE_NO_CUTOFF;
}
