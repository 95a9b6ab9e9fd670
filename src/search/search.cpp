// The alpha-beta search below the root: a minimax search over White-relative scores.
// White's nodes raise alpha, Black's nodes lower beta; the window goes down unchanged.

#include "board/keys.h"
#include "eval/pawns.h"
#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "platform/clock.h"
#include "search/fetch_ahead.h"
#include "search/ordering.h"
#include "search/progress.h"
#include "search/repetition.h"
#include "search/root.h"
#include "search/selectivity.h"
#include "search/threads.h"
#include "search/transposition.h"
#include "search/worker.h"

namespace {
constexpr int MATE_BOUND = 9899;  // a window beyond it is already at a mate score
constexpr int REPETITION_SCALE_LIMIT = 9000;
constexpr int CLOCK_CHECK_INTERVAL = 25000;
// With less than this budget the clock is read every SHORT_CLOCK_CHECK_INTERVAL nodes
// instead, from the start of the search: on a slow or busy machine 25000 nodes can take
// longer than the whole budget.
constexpr float SHORT_BUDGET_SECONDS = 1.0f;
constexpr int SHORT_CLOCK_CHECK_INTERVAL = 1000;
// How often a limited search is paced in the work of one move.
constexpr long PACING_CHECKS_PER_MOVE = 200;

// Seven eighths of a score, in shifts: a line that repeats a position near the root is
// pulled this far towards the draw.
int sevenEighths(int score) { return (score >> 3) + (score >> 2) + (score >> 1); }

// White's score for a move at this ply that mates at once: nothing can beat it, so the
// node stops there (Black's is its negative).
int mateInOneScore(int ply) { return MATE_SCORE - 1 - ply; }

bool shortOfTime(const SearchWorker& w) {
  return w.pool->signals.timeBudget.load(std::memory_order_relaxed) < SHORT_BUDGET_SECONDS &&
         !w.request->strength.limited;
}

// How often (in its own nodes) the main thread adds up the nodes of all threads for the
// node limit, when helpers search beside it.
constexpr long NODE_TOTAL_INTERVAL = 1024;

bool interrupted(SearchWorker& w) {
  // A helper stops when the main thread has finished.
  if (w.index != 0) return w.pool->helpersStop.load(std::memory_order_relaxed) != 0;
  // A stop waits for the first iteration (a fraction of a millisecond): whatever stopped
  // the search, the move it leaves behind has been searched.
  int depth = w.iterationDepth.load(std::memory_order_relaxed);
  const SearchSignals& signals = w.pool->signals;
  if (signals.stop.load(std::memory_order_relaxed) > STOP_NONE && depth >= 2) return true;
  if (signals.ponder.load(std::memory_order_relaxed) == PONDER_MISS) return true;
  long limit = w.nodeLimit;
  long nodes = w.nodes.load(std::memory_order_relaxed);
  if (limit != 0 && depth >= 2) {
    // The limit counts the nodes of all threads together. Nodes are counted between the
    // calls here, so the total is looked at once the main thread's own count has passed
    // a mark, not when it hits a multiple (which it may step over again and again).
    if (searchingHelperCount(*w.pool) == 0) {
      if (nodes > limit) return true;
    } else if (nodes >= w.nextNodeTotal) {
      w.nextNodeTotal = nodes + NODE_TOTAL_INTERVAL;
      if (totalNodes(*w.pool) > limit) return true;
    }
  }
  if (w.nextClockCheck > nodes + SHORT_CLOCK_CHECK_INTERVAL && shortOfTime(w))
    w.nextClockCheck = nodes + SHORT_CLOCK_CHECK_INTERVAL;
  if (nodes <= w.nextClockCheck) return false;
  // A limited search is paced at its clock checks, and a search with live reports says
  // where it stands.
  if (w.request->strength.limited) askForPacing(w);
  if (w.request->liveLines) reportProgress(w);
  return timeCheck(w);
}

// The root move that has just failed high becomes the leader at once, so that a search
// stopped during its re-search still plays it. It is told as a lower bound (the move
// alone): with several lines only whole iterations are told, unless the front end wants
// live reports, and then only by the iteration's own root node.
void rootFailHigh(SearchWorker& w, Move move, int checkCell, int best, int rootDepth) {
  w.rootBestMove = move;
  w.stableIterations = 0;
  Move marked = move;
  if (!isCastling(move) && w.rootPosition.board[moveTo(move)] != EMPTY) marked |= CAPTURE_MARK;
  if (checkCell != 0) marked |= CHECK_MARK;
  int32_t* row = w.pv[FAIL_HIGH_ROW];
  row[0] = 2;
  row[1] = marked;
  row[2] = PV_END_TT;
  int depth = w.iterationDepth;
  bool told = w.rootLineCount <= 1 || (w.request->liveLines && rootDepth == depth);
  if (w.index == 0 && depth > 3 && told) reportMidIterationLine(w, best, ScoreBound::LOWER, w.pv[FAIL_HIGH_ROW]);
}
}  // namespace

int elapsedCentiseconds(const SearchWorker& w) {
  return static_cast<int>((clockMs() - w.pool->progress.startClock) * 100 / 1000);
}

void updatePv(SearchWorker& w, Move move, int ply, PvEnd end, int childCheckInfo, const uint8_t* board) {
  int32_t* row = w.pv[ply];
  Move marked = move;
  if (!isCastling(move) && board[moveTo(move)] != EMPTY) marked |= CAPTURE_MARK;
  if (childCheckInfo != 0) marked |= CHECK_MARK;
  row[1] = marked;
  if (end != PV_CONTINUES) {
    // The line ends with this move: the child was scored without a search of its own.
    row[2] = end;
    row[0] = 2;
    return;
  }
  const int32_t* below = w.pv[ply + 1];
  int n = below[0];
  if (n > 50) n = 50;
  if (n < 0) n = 0;
  for (int i = 1; i <= n; ++i) row[i + 1] = below[i];
  row[0] = n + 1;
}

bool timeCheck(SearchWorker& w) {
  long now = clockMs();
  long nodes = w.nodes.load(std::memory_order_relaxed);
  w.nextClockCheck = nodes + (shortOfTime(w) ? SHORT_CLOCK_CHECK_INTERVAL : CLOCK_CHECK_INTERVAL);
  // A limited search looks at the clock (and is paced) a few hundred times a move, never
  // less often than an unlimited one.
  if (w.request->strength.limited) {
    long interval = w.request->strength.nodesPerMove / PACING_CHECKS_PER_MOVE;
    if (interval < 1) interval = 1;
    w.nextClockCheck = nodes + (interval < CLOCK_CHECK_INTERVAL ? interval : CLOCK_CHECK_INTERVAL);
  }
  const SearchSignals& signals = w.pool->signals;
  float extension = signals.timeExtension.load(std::memory_order_relaxed);
  // After a score drop the search may use (part of) the extra time.
  if (w.scoreDropLevel == LARGE_DROP) now -= static_cast<long>(extension * 1000);
  if (w.scoreDropLevel == SMALL_DROP) now -= static_cast<long>(0.2f * extension * 1000);
  if (signals.ponder.load(std::memory_order_relaxed) == PONDER_ACTIVE) return false;
  bool over = now - w.pool->progress.startClock > signals.timeBudget.load(std::memory_order_relaxed) * 1000;
  // Once the time is up the very next node looks again (and stops): the strength limiter
  // asks between nodes.
  if (over) w.nextClockCheck = nodes;
  return over;
}

namespace {

// Step 8: a move that leaves the king in check is skipped (evasions are legal already),
// and at the root so is a move whose line an iteration with several lines already has.
[[gnu::always_inline]] inline bool skippedMove(SearchWorker& w, Position& position, Move move, int side, int ply,
                                               bool nodeInCheck) {
  if (ply == 1 && w.excludedCount != 0 && excludedAtRoot(w, move)) return true;
  if (nodeInCheck || isCastling(move)) return false;
  if (moveSlot(move) == KING_SLOT) return isAttacked(position, moveTo(move), side);
  return leavesKingExposed(position, move, side);
}

// An ordinary quiet move at the horizon goes to the quiescence search: not a check, not
// one of the codes above MADE_QUIET, and not in a node with few moves.
[[gnu::always_inline]] inline bool quietAtHorizon(int depth, int checkCell, int moveClass, const MoveList& list) {
  // An ordinary move (castling, a trade, a capture, a quiet move) lies at or below
  // MADE_QUIET; the codes above it are never left to the quiescence search.
  static_assert(MADE_EN_PASSANT < MADE_QUIET && MADE_QUIET < MADE_LAST_PIECE_CAPTURE &&
                MADE_QUIET < MADE_PAWN_TO_SEVENTH);
  return depth <= 1 && checkCell == 0 && moveClass <= MADE_QUIET && list.quietCount > list.fewMovesLimit;
}

#ifdef KORVANE_CHECKS
// Debug builds: the keys the move maker and updateKeys arrive at are the keys computed
// from scratch, and the bucket key computed ahead of the move is the same.
void checkChildKeys(const Position& position, const SavedTail& saved, uint32_t changed, uint32_t old, Move move,
                    uint32_t key) {
  assert(position.indexKey == computeIndexKey(position) && position.lockKey == computeLockKey(position));
  Position before = position;
  unmakeMove(before, saved, changed, old);
  uint32_t predicted = 0;
  assert(!childBucketKey(before, move, predicted) || predicted == key);
}
#endif

// One node of the search as its move loop works on it: its side, place and window, and
// the best score and move so far. White's nodes raise alpha, Black's lower beta.
struct Node {
  int side;
  int ply;
  int depth;
  int alpha, beta;
  int best;
  int alphaRaised;  // a move has raised the bound: the others are tried with a null window first
  Move& bestMove;   // the move to try first on entry, the best move on return
};

// Step 10, the child searched with its extension: a score from the table when one proves
// enough, else a search (a null window first once a move has raised the bound, the full
// window again when that fails high). Sets end to PV_CONTINUES when the child was
// searched, and the node's best move when a move failed high; SEARCH_ABORTED when the
// search was interrupted.
[[gnu::always_inline]] inline int searchChild(SearchWorker& w, Node& node, int childDepth, Move move, int checkCell,
                                              uint32_t key, PvEnd& end) {
  Position& position = w.position;
  int ply = node.ply, alpha = node.alpha, beta = node.beta;
  int other = otherSide(node.side);
  int score = -NO_SCORE;
  Move childMove = NO_MOVE;
  HashBucket* bucket = bucketOf(w.table, key);
  probeHash(bucket, position, ply, childDepth, alpha, beta, node.alphaRaised, w.table.age, score, childMove);
  if (score != -NO_SCORE) return score;
  if (node.alphaRaised) {
    // Principal variation search: prove the move cannot beat the bound first.
    bool white = node.side == WHITE;
    score = white ? search(w, other, ply, childDepth, alpha, alpha + 1, childMove, NULL_MOVE_ALLOWED)
                  : search(w, other, ply, childDepth, beta - 1, beta, childMove, NULL_MOVE_ALLOWED);
    bool failHigh = score != SEARCH_ABORTED && (white ? score > alpha : score < beta);
    if (failHigh) {
      if (ply == 1) rootFailHigh(w, move, checkCell, node.best, node.depth);
      score = search(w, other, ply, childDepth, alpha, beta, childMove, NULL_MOVE_ALLOWED);
      if (score == SEARCH_ABORTED || (white ? score > alpha : score < beta)) {
        node.bestMove = move;
      } else if (ply == 1) {
        // The re-search did not confirm the fail high: the best line stands.
        w.rootBestMove = node.bestMove;
        if (w.request->liveLines) reportRootLineLive(w, node.depth, node.best);
      }
    }
  } else {
    score = search(w, other, ply, childDepth, alpha, beta, childMove, NULL_MOVE_ALLOWED);
  }
  if (score == SEARCH_ABORTED) return SEARCH_ABORTED;
  storeHash(bucket, position, score, childMove, alpha, beta, ply, childDepth, w.table.age);
  end = PV_CONTINUES;
  return score;
}

// Step 11: keeps the best move; true when the move cuts the node off (it reaches the
// other bound, or mates at once).
[[gnu::always_inline]] inline bool keepBestMove(SearchWorker& w, Node& node, Move move, int score, PvEnd end,
                                                int childCheckInfo) {
  bool white = node.side == WHITE;
  int ply = node.ply;
  if (white ? score <= node.best : score >= node.best) return false;
  node.best = score;
  node.bestMove = move;
  const uint8_t* board = w.position.board;
  if (white ? (score >= node.beta || score == mateInOneScore(ply))
            : (score <= node.alpha || score == -mateInOneScore(ply))) {
    recordGoodMove(w, move, ply, node.depth, node.side);
    if (ply == 1) w.rootScore = score;
    updatePv(w, move, ply, end, childCheckInfo, board);
    return true;
  }
  if (white ? score > node.alpha : score < node.beta) {
    updatePv(w, move, ply, end, childCheckInfo, board);
    (white ? node.alpha : node.beta) = score;
    // A root move that beats the one before it is a new best line, told at once when the
    // front end wants live reports (the first move's score is told as the second begins).
    if (ply == 1 && node.alphaRaised && w.request->liveLines) reportRootLineLive(w, node.depth, score);
    node.alphaRaised = 1;
  }
  return false;
}

// Steps 9 and 10 for one move of the node: made, classified and scored, then taken back.
// False when the search was interrupted meanwhile.
[[gnu::always_inline]] inline bool scoreMove(SearchWorker& w, Node& node, int index, Move move, NullMoveRule nullRule,
                                             int& score, PvEnd& end) {
  int side = node.side, ply = node.ply, depth = node.depth;
  Position& position = w.position;
  MoveList& list = w.moveStack[ply];
  MoveList& child = w.moveStack[ply + 1];
  SavedTail& saved = w.positionStack[ply];
  uint32_t& changed = w.changedCells[ply];
  uint32_t& old = w.oldContents[ply];

  // Step 9. Make the move and classify it by what the move maker reports.
  int checkCell = givesCheck(side, move, position);
  child.checkInfo = checkCell;
  int code = makeMove(move, position, changed, old, promotionPiece(move));
  list.moveKind = code;
  countNode(w);
  int moveClass = code;
  if (ply == 1) reportRootMove(w, index, move, node.best, node.bestMove, depth);
  end = PV_END_TT;
  score = 0;

  // The child's keys first, so that its table bucket and its pawn-structure entry are
  // on their way from memory while the frontier tests and the repetition scan run (a
  // pruned move's keys are restored with the rest of the record). A quiet move at the
  // horizon goes straight to the quiescence search, which never reads the table.
  updateKeys(position, old, changed);
  uint32_t key = hashIndexKey(position);
#ifdef KORVANE_CHECKS
  checkChildKeys(position, saved, changed, old, move, key);
#endif
  if (!quietAtHorizon(depth, checkCell, code, list) && ply <= w.quiescencePly) prefetchBucket(w.table, key);
  prefetchPawnEntry(w.pawnCache, position.pawnKey);

  // Step 10. Score the move: a mate threat against the mover, a draw by repetition or
  // material, the quiescence search at the horizon, or a search of the child with its
  // extension.
  if (!frontierTests(w, side, ply, depth, nullRule, move, moveClass, score, end)) {
    int reps = countRepetitions(w.repetitionKeys, position, key);
    if (reps > 1 || (ply > 2 && reps > 0) || (checkCell == 0 && neitherSideCanForceMate(position))) {
      score = w.drawScore;
      end = PV_END_DRAW;
    } else if (quietAtHorizon(depth, checkCell, moveClass, list) || ply > w.quiescencePly) {
      end = PV_CONTINUES;
      int alpha = node.alpha, beta = node.beta;
      if (side == WHITE)
        score = alpha > MATE_BOUND ? alpha : -quiesce(w, BLACK, -beta, -alpha, ply + 1);
      else
        score = beta < -MATE_BOUND ? beta : quiesce(w, WHITE, alpha, beta, ply + 1);
    } else {
      int childDepth = computeExtension(w, depth, ply, moveClass, move, checkCell);
      score = searchChild(w, node, childDepth, move, checkCell, key, end);
      if (score == SEARCH_ABORTED) {
        unmakeMove(position, saved, changed, old);
        return false;
      }
      // A line that repeats a position once near the root is pulled towards the draw.
      if (reps == 1 && score != w.drawScore && score < REPETITION_SCALE_LIMIT && score > -REPETITION_SCALE_LIMIT)
        score = sevenEighths(score);
    }
  }
  unmakeMove(position, saved, changed, old);
  return true;
}

}  // namespace

int search(SearchWorker& w, int side, int parentPly, int depth, int alpha, int beta, Move& bestMove,
           NullMoveRule nullRule) {
  // Step 1. Stop at once when the clock, the node limit or the interface says so: the
  // caller keeps the last completed result.
  if (interrupted(w)) return SEARCH_ABORTED;
  int ply = parentPly + 1;
  checkPlyBound(ply);
  if (ply > w.maxPly) w.maxPly = ply;
  Position& position = w.position;

  // Step 2. Null move: if the side to move can pass and still fail high, cut.
  int nullResult = tryNullMove(w, side, ply, depth, alpha, beta, nullRule);
  if (nullResult != NULL_MOVE_NO_CUTOFF) return nullResult;

  // Step 3. Internal iterative deepening: a shallower search of this node finds a move
  // to try first.
  if (bestMove == NO_MOVE && depth >= 3) {
    if (search(w, side, ply - 1, depth - 2, alpha, beta, bestMove, NULL_MOVE_ALLOWED) == SEARCH_ABORTED)
      return SEARCH_ABORTED;
  }

  // Step 4. Generate and order the moves (the root's list is prepared once by think). A
  // node that cannot beat its bound even by mating next, or is mated, is decided here.
  if (ply > 1) {
    int decided = prepareMoves(w, side, ply, alpha, beta, bestMove);
    if (decided != 0) return decided;
  }
  // Step 5. Fifty moves without a capture or pawn move: a draw, whatever the moves.
  if (fiftyMovesReached(position)) {
    w.pv[ply][0] = 1;
    w.pv[ply][1] = PV_END_DRAW;
    return w.drawScore;
  }
  // Step 6. At the horizon a node with few moves is searched instead of being left to
  // the quiescence search; when the parent's material is far outside the window, the
  // limit drops by one.
  adjustFewMovesLimit(w, side, ply, alpha, beta);

  Node node{side, ply, depth, alpha, beta, side == WHITE ? -NO_SCORE : NO_SCORE, 0, bestMove};
  MoveList& list = w.moveStack[ply];
  PawnCache& pawns = w.pawnCache;
  saveTail(position, w.positionStack[ply]);
  if (position.ply < REPETITION_ROOM) w.repetitionKeys[position.ply] = hashIndexKey(position);
  bool nodeInCheck = list.checkInfo != 0;

  // Each move's child is fetched from memory while the move before it is searched (the
  // first one's before it is made): its pawn entry, and above the horizon, where the
  // children probe the table, its bucket.
  bool bucketsAhead = depth > 1 && ply <= w.quiescencePly;
  if (list.quietCount > 0) fetchChildAhead(w.table, position, list.moves[0], bucketsAhead, pawns);

  // Step 7. The move loop, in the order of the list: the quiet moves are sorted by
  // history only once the captures have been tried.
  for (int i = 0; i < list.quietCount; ++i) {
    if (depth > 1 && ply <= 10 && i == list.captureCount) {
      sortByHistory(w, side, list);
      fetchChildAhead(w.table, position, list.moves[i], bucketsAhead, pawns);
    }
    if (i + 1 < list.quietCount) fetchChildAhead(w.table, position, list.moves[i + 1], bucketsAhead, pawns);
    if (ply == 1 && i == 1 && depth > 5) {
      reportRootMove(w, 1, list.moves[0], node.best, node.bestMove, depth);
      checkScoreDrop(w);
    }
    // Step 8. Skip the moves that are not legal here.
    Move move = list.moves[i];
    if (skippedMove(w, position, move, side, ply, nodeInCheck)) continue;

    // Steps 9 and 10. Make the move, score it, take it back.
    int score;
    PvEnd end;
    if (!scoreMove(w, node, i, move, nullRule, score, end)) return SEARCH_ABORTED;

    // Step 11. Keep the best move; a fail high (or the quickest mate) ends the node.
    if (keepBestMove(w, node, move, score, end, w.moveStack[ply + 1].checkInfo)) return score;
  }
  // Step 12. Every move was skipped as illegal: not in check (step 4 scores a mate), so
  // the node is stalemate.
  if (ply == 1) {
    w.rootScore = node.best;
  } else if (node.best == NO_SCORE || node.best == -NO_SCORE) {
    // No legal move and not in check: stalemate.
    return w.drawScore;
  }
  recordGoodMove(w, bestMove, ply, depth, side);
  return node.best;
}
