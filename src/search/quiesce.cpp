// The quiescence search: captures and promotions until the position is quiet, in negamax
// form (scores from the side to move's point of view).

#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "search/fetch_ahead.h"
#include "search/ordering.h"
#include "search/worker.h"

namespace {
constexpr int QUIESCE_PLY_LIMIT = 50;
// A node below the limit uses its own and its child's per-ply entries.
static_assert(QUIESCE_PLY_LIMIT < FAIL_HIGH_ROW && QUIESCE_PLY_LIMIT < MAX_PLY);
constexpr int PAWN_ON_SIXTH_BONUS = 85;
constexpr int PROMOTION_BONUS = 860;

// A pawn capture from the sixth rank is worth a little more, one that promotes a queen.
int pawnCaptureBonus(const Position& position, int from) {
  int mover = position.board[from];
  int rank = cellRank(from);
  if (mover == WHITE_PAWN) return rank == 7 ? PROMOTION_BONUS : rank == 6 ? PAWN_ON_SIXTH_BONUS : 0;
  if (mover == BLACK_PAWN) return rank == 2 ? PROMOTION_BONUS : rank == 3 ? PAWN_ON_SIXTH_BONUS : 0;
  return 0;
}

int standPatScore(SearchWorker& w, int side, int alpha, int beta) {
  Position& position = w.position;
  return side == WHITE ? evaluate(position, alpha, beta, w.pawnCache, w.eval)
                       : -evaluate(position, -beta, -alpha, w.pawnCache, w.eval);
}
}  // namespace

int quiesce(SearchWorker& w, int side, int alpha, int beta, int ply) {
  if (ply > w.maxPly) w.maxPly = ply;
  Position& position = w.position;
  int standPat = standPatScore(w, side, alpha, beta);
  if (ply >= QUIESCE_PLY_LIMIT) return standPat;
  MoveList& list = w.moveStack[ply];
  bool inCheckNow = list.checkInfo != 0;
  if (inCheckNow) {
    if (side == WHITE)
      generateWhiteEvasions(position, list);
    else
      generateBlackEvasions(position, list);
    if (list.captureCount + list.quietCount < 3) return quiesceEvasions(w, side, alpha, beta, ply);
    if (standPat >= beta) return standPat;
  } else {
    if (standPat >= beta) return standPat;
    if (side == WHITE)
      generateWhiteCaptures(position, list);
    else
      generateBlackCaptures(position, list);
  }
  w.pv[ply][0] = 1;
  w.pv[ply][1] = PV_END_QUIESCE;
  if (standPat > alpha) alpha = standPat;
  if (list.captureCount == 0) return alpha;
  orderCaptures(position, list, w.sortKeys);
  SavedTail& saved = w.positionStack[ply];
  saveTail(position, saved);

  // Delta pruning: captures that cannot lift the score to alpha are skipped. Against a
  // lone piece or a bare king every capture may matter.
  int margin = alpha - standPat - 130;
  int defenders = side == WHITE ? position.blackPieceCount : position.whitePieceCount;
  if (defenders == 2 && margin > 230) margin = 230;
  if (defenders < 2) margin = 0;

  MoveList& child = w.moveStack[ply + 1];
  uint32_t& changed = w.changedCells[ply];
  uint32_t& old = w.oldContents[ply];
  // A child evaluates at once: when a capture changes the pawns, the child's pawn entry is
  // fetched from memory while the capture before it is searched.
  fetchChildAhead(w.table, position, list.moves[1], false, w.pawnCache);
  for (int i = 1; i <= list.captureCount; ++i) {
    if (i < list.captureCount) fetchChildAhead(w.table, position, list.moves[i + 1], false, w.pawnCache);
    Move move = list.moves[i];
    countNode(w);
    int from = moveFrom(move), to = moveTo(move);
    int gain = PIECE_VALUE[position.board[to] & 7] + pawnCaptureBonus(position, from);
    if (gain == 100 && margin > 100) continue;
    child.checkInfo = givesCheck(side, move, position);
    if (child.checkInfo == 0 && gain < margin) continue;
    if (!inCheckNow) {
      if (moveSlot(move) == KING_SLOT) {
        if (isAttacked(position, to, side)) continue;
      } else if (leavesKingExposed(position, move, side)) {
        continue;
      }
    }
    makeMove(move, position, changed, old, QUEEN);
    int score = -quiesce(w, otherSide(side), -beta, -alpha, ply + 1);
    unmakeMove(position, saved, changed, old);
    if (score >= beta) return score;
    if (score > alpha) {
      alpha = score;
      updatePv(w, move, ply, PV_CONTINUES, child.checkInfo, position.board);
    }
  }
  return alpha;
}

int quiesceEvasions(SearchWorker& w, int side, int alpha, int beta, int ply) {
  Position& position = w.position;
  MoveList& list = w.moveStack[ply];
  if (list.captureCount + list.quietCount == 0) {
    w.pv[ply][0] = 1;
    w.pv[ply][1] = PV_END_MATE;
    return ply - MATE_SCORE;
  }
  SavedTail& saved = w.positionStack[ply];
  saveTail(position, saved);
  MoveList& child = w.moveStack[ply + 1];
  uint32_t& changed = w.changedCells[ply];
  uint32_t& old = w.oldContents[ply];
  int total = list.captureCount + list.quietCount;
  for (int n = 0; n < total; ++n) {
    // Captures first, then the other evasions, in generated order.
    Move move = n < list.captureCount ? list.moves[n + 1] : list.moves[QUIET_OFFSET + n - list.captureCount + 1];
    child.checkInfo = givesCheck(side, move, position);
    makeMove(move, position, changed, old, QUEEN);
    int score = -quiesce(w, otherSide(side), -beta, -alpha, ply + 1);
    unmakeMove(position, saved, changed, old);
    if (score >= beta) return beta;
    if (score > alpha) {
      alpha = score;
      updatePv(w, move, ply, PV_CONTINUES, 0, position.board);
    }
  }
  return alpha;
}
