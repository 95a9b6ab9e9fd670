// The root driver: iterative deepening and the time decisions of one search, and the
// helpers' own iterative deepening beside it. What the result means for the game (the
// move played, resigning, draws) is engine control's to decide.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/keys.h"
#include "eval/evaluate.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "platform/clock.h"
#include "search/ordering.h"
#include "search/repetition.h"
#include "search/root.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"
#include "search/worker.h"

namespace {
constexpr int MAX_QUIESCENCE_PLY = 46;
constexpr int KILLER_PLIES = 50;
constexpr int FIRST_CLOCK_CHECK = 25000;
// A mate at most this many plies beyond the iteration's depth: the next iteration would
// only find the same mate, so the search stops (and reports even a shallow iteration).
constexpr int MATE_REACH = 3;
// A search with live reports says where it stands this often, at its clock checks: a
// page showing the line keeps its nodes and time moving through a long iteration.
constexpr long PROGRESS_INTERVAL_MS = 500;

bool mateWithinReach(int score, int depth) { return std::abs(score) >= MATE_SCORE - MATE_REACH - depth; }

float secondsSince(long startMs) { return static_cast<float>(clockMs() - startMs) / 1000.0f; }

void sendEvent(const SearchWorker& w, const SearchEvent& event) {
  const SearchEventSink& sink = w.pool->sink;
  if (w.request->reports && sink.handle != nullptr) sink.handle(sink.context, event);
}

// The root move the main thread is on (published already for the progress lines).
void reportCurrentMove(const SearchWorker& w, Move move, int moveNumber) {
  SearchEvent event{SearchEventKind::CURRENT_MOVE, {}, {}};
  event.current = CurrentMoveReport{move, moveNumber, w.iterationDepth.load(std::memory_order_relaxed)};
  sendEvent(w, event);
}

// Helpers spread over the depths so that they run ahead of the main thread and of each
// other: helper i leaves out the depths of every other block of skipSize depths, the
// blocks shifted by skipPhase, so that two helpers rarely search the same depth at once.
constexpr int SKIP_PATTERNS = 20;
constexpr int SKIP_SIZE[SKIP_PATTERNS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_PATTERNS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
bool helperSkipsDepth(int helperIndex, int depth, int rootPly) {
  int i = (helperIndex - 1) % SKIP_PATTERNS;
  return ((depth + rootPly + SKIP_PHASE[i]) / SKIP_SIZE[i]) % 2 != 0;
}

// Keeps only the root moves the request names ("searchmoves"); all of them when it
// names none that the list holds.
void restrictRootMoves(const SearchRequest& request, MoveList& rootList) {
  int filters = request.rootMoveCount;
  if (filters == 0) return;
  auto named = [&request, filters](Move m) {
    for (int i = 0; i < filters; ++i)
      if (sameMove(request.rootMoves[i], m)) return true;
    return false;
  };
  int kept = 0, keptFront = 0;
  for (int i = 0; i < rootList.quietCount; ++i) {
    if (!named(rootList.moves[i])) continue;
    if (i < rootList.captureCount) ++keptFront;
    rootList.moves[kept++] = rootList.moves[i];
  }
  if (kept == 0) return;
  rootList.quietCount = kept;
  rootList.captureCount = keptFront;
}

// The number of lines to search: "MultiPV", but no more than the root has legal moves.
int rootLinesFor(const SearchRequest& request, const Position& root, const MoveList& rootList) {
  int wanted = request.multiPv;
  if (wanted <= 1) return 1;
  if (wanted > MAX_ROOT_LINES) wanted = MAX_ROOT_LINES;
  LegalMoveList legal;
  listLegalMoves(root, legal, false);
  int count = 0;
  for (int i = 0; i < rootList.quietCount; ++i)
    for (int k = 0; k < legal.count; ++k)
      if (sameMove(legal.moves[k], rootList.moves[i])) {
        ++count;
        break;
      }
  return count < 1 ? 1 : count < wanted ? count : wanted;
}

// One iteration of depth d with a single line; reports it when it is worth reporting.
int searchRootLine(SearchWorker& w, const Position& root, int d, Move& bestMove) {
  w.maxPly = 0;
  startIteration(w, root);
  promoteRootMove(w.position, w.moveStack[1], bestMove);
  int score = search(w, root.sideToMove, 0, d, d - (MATE_SCORE - 1), (MATE_SCORE - 1) - d, bestMove, NO_NULL_MOVE);
  if (w.request->reports && score != SEARCH_ABORTED && (d > 3 || mateWithinReach(score, d))) {
    w.pool->progress.currentRootMove = bestMove;
    w.pool->progress.currentMoveNumber = 1;
    reportLine(w, score, d, ScoreBound::EXACT, true, 0, w.pv[1]);
  }
  return score;
}

// A line of an iteration with several lines often ends after a move or two at a score
// from the table: the lines searched before it have already been through its positions.
// It goes on with the moves the table keeps for the positions after it (each legal where
// it stands, with its capture and check marks), up to the iteration's depth, and stops at
// a position that repeats one of the line, at a position the table has no move for, or at
// the row's room. The line then ends as it did, at a table value.
void completeLineFromTable(const HashTable& table, const Position& root, int32_t* line, int depth) {
  constexpr int MOST_MOVES = 49;  // the row keeps its end marker after them
  int n = line[0];
  if (n < 1 || n > MOST_MOVES + 1 || line[n] != PV_END_TT) return;
  int moves = n - 1;
  int reach = depth < MOST_MOVES ? depth : MOST_MOVES;
  if (moves >= reach) return;
  Position position = root;
  uint32_t seen[MOST_MOVES + 1];
  seen[0] = repetitionKey(position);
  for (int i = 1; i <= moves; ++i) {
    Move playable = generatedLegalMove(position, line[i]);
    if (playable == NO_MOVE) return;
    uint32_t changed, old;
    makeMove(playable, position, changed, old, promotionPiece(line[i]));
    seen[i] = repetitionKey(position);
  }
  while (moves < reach) {
    HashEntry entry;
    if (!lookupPonderEntry(table, position, entry)) break;
    Move move = generatedLegalMove(position, entry.move);
    if (move == NO_MOVE) break;
    Move marked = move;
    if (!isCastling(move) && position.board[moveTo(move)] != EMPTY) marked |= CAPTURE_MARK;
    Position scratch = position;
    if (givesCheck(position.sideToMove, move, scratch) != 0) marked |= CHECK_MARK;
    uint32_t changed, old;
    makeMove(move, position, changed, old, promotionPiece(move));
    uint32_t key = repetitionKey(position);
    bool repeated = false;
    for (int i = 0; i <= moves && !repeated; ++i) repeated = seen[i] == key;
    if (repeated) break;
    line[++moves] = marked;
    seen[moves] = key;
  }
  line[moves + 1] = PV_END_TT;
  line[0] = moves + 1;
}

// With live reports, a line of several is told as soon as its search has ended, when its
// move or score differs from the same line of the last iteration (the display would
// otherwise show the old one until the whole iteration ends) and it is not the line
// that was told last while it was searched. It goes on from the table as it will at the
// end of the iteration.
void reportFoundLine(SearchWorker& w, const Position& root, int d, int i, const SearchWorker::RootLine& found) {
  if (!w.request->reports || (d <= 3 && !mateWithinReach(found.score, d))) return;
  const SearchWorker::RootLine& before = w.lines[i];
  if (w.completedDepth > 0 && sameMove(before.move, found.move) && before.score == found.score) return;
  ScoreBound bound = found.upperBound ? ScoreBound::UPPER : ScoreBound::EXACT;
  const SearchWorker::LiveLine& told = w.lastLive;
  if (told.lineNumber == i + 1 && told.depth == d && told.score == found.score && told.bound == bound &&
      sameMove(told.move, found.move))
    return;
  int32_t line[PV_ROW_WORDS];
  std::memcpy(line, found.pv, sizeof(line));
  completeLineFromTable(w.table, root, line, d);
  w.lastLive = SearchWorker::LiveLine{i + 1, d, found.score, found.move, bound};
  reportLine(w, found.score, d, bound, false, i + 1, line);
}

// Orders the lines of an iteration best first for the side to move; equal scores keep
// the order they were found in.
void sortRootLines(SearchWorker::RootLine* found, int count, int side) {
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0; --j) {
      bool better = side == WHITE ? found[j].score > found[j - 1].score : found[j].score < found[j - 1].score;
      if (!better) break;
      std::swap(found[j], found[j - 1]);
    }
}

// One iteration of depth d with several lines: the root is searched once per line, each
// time without the moves of the lines found before, every line with the full window.
// The lines are then ordered best first for the side to move and reported; the best
// becomes the root line. Returns its score.
int searchRootLines(SearchWorker& w, const Position& root, int d, Move& bestMove) {
  int side = root.sideToMove;
  int alpha = d - (MATE_SCORE - 1), beta = (MATE_SCORE - 1) - d;
  int count = w.rootLineCount;
  SearchWorker::RootLine found[MAX_ROOT_LINES] = {};
  w.maxPly = 0;
  for (int i = 0; i < count; ++i) {
    w.excludedCount = i;
    startIteration(w, root);
    // Each line starts with the move that held its place in the last iteration.
    Move lineMove = i == 0 ? bestMove : w.lines[i].move;
    if (lineMove != NO_MOVE && excludedAtRoot(w, lineMove)) lineMove = NO_MOVE;
    promoteRootMove(w.position, w.moveStack[1], lineMove);
    int score = search(w, side, 0, d, alpha, beta, lineMove, NO_NULL_MOVE);
    if (score == SEARCH_ABORTED) {
      // The lines of the last whole iteration stand.
      w.excludedCount = 0;
      if (w.completedDepth > 0) std::memcpy(w.pv[1], w.lines[0].pv, sizeof(w.pv[1]));
      return SEARCH_ABORTED;
    }
    found[i].move = lineMove;
    found[i].score = score;
    found[i].upperBound = side == WHITE ? score <= alpha : score >= beta;
    std::memcpy(found[i].pv, w.pv[1], sizeof(found[i].pv));
    if (w.request->liveLines) reportFoundLine(w, root, d, i, found[i]);
    w.excludedMoves[i] = lineMove;
  }
  w.excludedCount = 0;
  for (int i = 0; i < count; ++i) completeLineFromTable(w.table, root, found[i].pv, d);
  sortRootLines(found, count, side);
  for (int i = 0; i < count; ++i) w.lines[i] = found[i];
  bestMove = found[0].move;
  w.rootScore = found[0].score;
  std::memcpy(w.pv[1], found[0].pv, sizeof(w.pv[1]));
  if (w.request->reports && (d > 3 || mateWithinReach(found[0].score, d)))
    for (int i = 0; i < count; ++i)
      reportLine(w, found[i].score, d, found[i].upperBound ? ScoreBound::UPPER : ScoreBound::EXACT, i == count - 1,
                 i + 1, found[i].pv);
  w.pool->progress.currentRootMove = bestMove;
  w.pool->progress.currentMoveNumber = 1;
  return found[0].score;
}

// True once the side to move has a mate in at most the moves a "go mate" asks for.
bool mateFound(const SearchRequest& request, int score, int side) {
  // In 64 bits: an interface may ask for a mate in as many moves as an int holds.
  long long moves = request.mateMoves;
  return moves > 0 && (side == WHITE ? score : -score) >= MATE_SCORE - 2 * moves;
}

// The root result of a completed iteration, stored as the child of a ply-0 node.
void storeRootResult(SearchWorker& w, int score, Move bestMove, int depth) {
  int alpha = depth - (MATE_SCORE - 1), beta = (MATE_SCORE - 1) - depth;
  storeHash(bucketOf(w.table, hashIndexKey(w.position)), w.position, score, bestMove, alpha, beta, 0, depth,
            w.table.age);
}

// The helper that completed a deeper iteration than the main thread, if any: its move
// has been searched deeper than the main thread's and is played instead.
SearchWorker* deeperHelper(const SearchWorker& main) {
  SearchWorker* chosen = nullptr;
  int depth = main.completedDepth;
  for (int i = 1, n = searchingHelperCount(*main.pool) + 1; i < n; ++i) {
    SearchWorker& helper = searchThread(*main.pool, i);
    if (helper.completedDepth > depth && helper.completedMove != NO_MOVE) {
      depth = helper.completedDepth;
      chosen = &helper;
    }
  }
  return chosen;
}

// Step 1: the main worker takes up the request: its counters, its copy of the root and
// of the game's history, the clock and the budget.
void beginSearch(SearchWorker& w, const SearchRequest& request) {
  w.request = &request;
  w.firstMoveSeconds = 0;
  w.nodes = 0;
  beginSearchAlone(*w.pool);
  w.nextClockCheck = FIRST_CLOCK_CHECK;
  w.nextNodeTotal = 0;
  w.lastScore = 0;
  w.lastLive = SearchWorker::LiveLine{-1, 0, 0, NO_MOVE, ScoreBound::EXACT};
  // An analysis runs until it is stopped, whatever node count it was given.
  w.nodeLimit = request.mode == SearchMode::ANALYSE ? 0 : request.nodeLimit;
  w.eval = request.eval;
  w.table = w.pool->table;
  SearchProgress& progress = w.pool->progress;
  progress.analysing = request.mode == SearchMode::ANALYSE ? 1 : 0;
  w.position = request.root;
  w.rootPosition = request.root;
  copyGameHistory(request.root, request.history, w.repetitionKeys);
  progress.startClock = clockMs();
  w.lastProgressClock = progress.startClock;
}

// Step 3: fresh history, killers and draw score, and the root's move list, generated once
// and reordered by each iteration. The helpers start on the same root.
void prepareRoot(SearchWorker& w, const SearchRequest& request, Move& bestMove) {
  const Position& root = request.root;
  w.iterationDepth = 1;
  std::memset(w.historyTable, 0, sizeof(w.historyTable));
  SearchPool& pool = *w.pool;
  w.table.age = ++pool.table.age;
  startSearch(w, root);
  startIteration(w, root);
  MoveList& rootList = w.moveStack[1];
  prepareMoves(w, root.sideToMove, 1, -MATE_SCORE, MATE_SCORE, bestMove);
  restrictRootMoves(request, rootList);
  pool.progress.rootMoveTotal = rootList.quietCount;
  w.rootLineCount = rootLinesFor(request, root, rootList);
  // The lines of the search before (perhaps of another position) are no guide: the
  // first iteration finds its own.
  for (SearchWorker::RootLine& line : w.lines) line.move = NO_MOVE;
  w.rootScore = -NO_SCORE;
  // A limited strength is reached by slowing the main thread down: helpers would only
  // make up for it.
  if (!request.strength.limited) startHelpers(pool, request.maxDepth);
}

// Step 5: a large score drop or swing early in the budget buys extra time, once.
void extendForTrouble(SearchWorker& w, int score, float elapsed, bool& extended) {
  if (extended) return;
  SearchSignals& clock = w.pool->signals;
  float budget = clock.timeBudget, extension = clock.timeExtension;
  if (w.scoreDropLevel == LARGE_DROP && w.scoreDrop >= 85 && elapsed > 0.33f * budget) {
    clock.timeBudget = budget + 0.6f * extension;
    clock.timeExtension = 0.4f * extension;
    extended = true;
  } else if (std::abs(w.lastScore - score) >= 95 && std::abs(w.lastScore) < 400 && elapsed > 0.27f * budget) {
    clock.timeBudget = budget + 0.4f * extension;
    clock.timeExtension = 0.6f * extension;
    extended = true;
  }
}

// Step 6: true when deepening should stop: a mate in reach, the next iteration would not
// finish in time, a single legal move, or a stable easy recapture.
bool enoughDepth(SearchWorker& w, int score, Move bestMove, int d, float elapsed) {
  const SearchRequest& request = *w.request;
  const Position& root = request.root;
  if (mateFound(request, score, root.sideToMove)) return true;
  // A mate in reach ends the deepening, except in an analysis of several lines: the
  // other lines have their own scores to settle, and only the user ends an analysis.
  bool severalLines = request.mode == SearchMode::ANALYSE && w.rootLineCount > 1;
  if (mateWithinReach(score, d) && !severalLines) return true;
  const SearchSignals& signals = w.pool->signals;
  if (d < 4 || signals.ponder.load(std::memory_order_relaxed) != PONDER_NONE) return false;
  float budget = signals.timeBudget;
  if (w.moveStack[1].quietCount == 1 && request.mode != SearchMode::ANALYSE) return true;
  if (1.22f * w.firstMoveSeconds > budget - elapsed) return true;
  int to = moveTo(bestMove);
  return bestMove != NO_MOVE && !isCastling(bestMove) && to == request.lastTradeCell &&
         PIECE_VALUE[root.board[to] & 7] > 200 && w.stableIterations >= 4 && w.scoreDropLevel != LARGE_DROP &&
         elapsed > 0.2f * budget;
}

// Step 4: iterative deepening, each iteration one ply deeper, starting with the best
// move of the last one.
void deepen(SearchWorker& w, Move& bestMove) {
  const SearchRequest& request = *w.request;
  bool extended = false;
  while (w.iterationDepth <= request.maxDepth) {
    int d = w.iterationDepth;
    int score = w.rootLineCount > 1 ? searchRootLines(w, request.root, d, bestMove)
                                    : searchRootLine(w, request.root, d, bestMove);
    bool aborted = score == SEARCH_ABORTED;
    if (!aborted) {
      storeRootResult(w, score, bestMove, d);
      w.completedDepth = d;
      w.completedScore = score;
      w.completedMove = bestMove;
    }
    w.iterationDepth = d + 1;
    if (aborted) {
      // The reported depth is the interrupted one only when its first move was done.
      if (w.pool->progress.currentMoveNumber == 1) w.iterationDepth = d;
      break;
    }
    float elapsed = secondsSince(w.pool->progress.startClock);
    extendForTrouble(w, score, elapsed, extended);
    w.lastScore = score;
    if (enoughDepth(w, score, bestMove, d, elapsed)) break;
    ++w.stableIterations;
    if (d + 1 > request.maxDepth) break;
  }
}

// Step 7: the result: the main thread's move, or that of a helper that completed a
// deeper iteration; the best root score of the last, maybe unfinished, iteration (with
// several lines that of the last whole one).
SearchResult collectResult(SearchWorker& w, Move bestMove) {
  SearchResult result;
  int score = w.lastScore;
  if (w.rootLineCount > 1) {
    if (w.completedDepth > 0) score = w.completedScore;
  } else if (std::abs(w.rootScore) < MATE_SCORE) {
    score = w.rootScore;
  }
  // With several lines the reported lines stand: the best of them is played.
  SearchWorker* helper = w.rootLineCount > 1 ? nullptr : deeperHelper(w);
  if (helper != nullptr) {
    bestMove = helper->completedMove;
    score = helper->completedScore;
    std::memcpy(w.pv[1], helper->pv[0], sizeof(w.pv[1]));
    w.iterationDepth = helper->completedDepth + 1;
  }
  result.bestMove = bestMove;
  result.score = score;
  result.depth = w.iterationDepth - 1;
  result.selDepth = w.maxPly - 1;
  result.aborted = w.pool->signals.stop.load() == STOP_ABORT;
  result.ponderHit = w.pool->signals.ponder.load() == PONDER_HIT;
  result.drawScore = w.drawScore;
  std::memcpy(result.line, w.pv[1], sizeof(result.line));
  return result;
}
}  // namespace

SearchRequest quietSearchRequest(const Position& root, int depth) {
  SearchRequest request;
  request.mode = SearchMode::ANALYSE;
  request.root = root;
  request.maxDepth = depth;
  return request;
}

void prepareQuietSearch(SearchPool& pool, int megabytes) {
  openSearchPool(pool);
  if (hashBucketCount(pool.table) == 0) setHashSize(pool.table, megabytes);
  pool.signals.timeBudget = 1.0e6f;
  pool.signals.timeExtension = 0.0f;
  pool.signals.ponder = PONDER_NONE;
  pool.signals.stop = STOP_NONE;
}

void startSearch(SearchWorker& w, const Position& rootPosition) {
  w.stableIterations = 0;
  const Position& p = rootPosition;
  // Without pawns, a side with no piece may well be in zugzwang: no null move then.
  bool noPawns = p.whitePawnCount == 0 && p.blackPawnCount == 0;
  w.nullMoveAllowed = (noPawns && (p.whitePieceCount == 0 || p.blackPieceCount == 0)) ? 0 : 1;
  for (int i = 0; i < KILLER_PLIES; ++i) w.killerMoves[i] = NO_MOVE;
  w.drawScore = computeDrawScore(rootPosition, w.request->standardStart);
  w.pv[50][0] = 0;
  w.pv[FAIL_HIGH_ROW][0] = 0;
  w.completedDepth = 0;
  w.completedScore = 0;
  w.completedMove = NO_MOVE;
}

void startIteration(SearchWorker& w, const Position& rootPosition) {
  Position& position = w.position;
  position = rootPosition;
  position.indexKey = computeIndexKey(position);
  position.lockKey = computeLockKey(position);
  position.pawnKey = computePawnKey(position);
  int depth = w.iterationDepth.load(std::memory_order_relaxed);
  int q = 3 * depth + 6;
  if (q % 2 == 0) ++q;
  w.quiescencePly = q > MAX_QUIESCENCE_PLY ? MAX_QUIESCENCE_PLY : q;
  w.moveStack[1].checkInfo = findCheckers(position);
  w.moveStack[0].extensionCredit = 0;
  w.moveStack[0].moveKind = MADE_QUIET;
  w.moveStack[1].fewMovesLimit = 2;
  if (depth > 4) w.iterationStartClock = clockMs();
  w.scoreDropLevel = NO_DROP;
  if (w.index == 0) w.pool->progress.currentMoveNumber = 1;
}

void askForPacing(const SearchWorker& w) {
  const SearchEventSink& sink = w.pool->sink;
  if (sink.handle == nullptr) return;
  SearchEvent event{SearchEventKind::PACE, {}, {}};
  sink.handle(sink.context, event);
}

void reportLine(const SearchWorker& w, int score, int depth, ScoreBound bound, bool iterationDone, int lineNumber,
                const int32_t* moves) {
  const SearchEventSink& sink = w.pool->sink;
  if (!w.request->reports || sink.handle == nullptr) return;
  SearchEvent event{SearchEventKind::LINE, {}, {}};
  SearchLine& line = event.line;
  line.depth = depth;
  line.selDepth = w.maxPly - 1;
  line.lineNumber = lineNumber;
  line.score = score;
  line.bound = bound;
  line.iterationDone = iterationDone;
  line.centiseconds = elapsedCentiseconds(w);
  line.nodes = static_cast<unsigned long long>(totalNodes(*w.pool));
  line.hashfull = hashFullPerMille(w.table);
  line.rootSide = w.rootPosition.sideToMove;
  line.drawScore = w.drawScore;
  std::memcpy(line.moves, moves, sizeof(line.moves));
  sink.handle(sink.context, event);
}

void reportRootMove(SearchWorker& w, int index, Move move, int bestScore, Move bestMove, int rootDepth) {
  bool firstScored = std::abs(w.rootScore) > 19000 && std::abs(bestScore) < 19000;
  if (w.index == 0) {
    w.pool->progress.currentMoveNumber = index + 1;
    w.pool->progress.currentRootMove = move;
    int depth = w.iterationDepth;
    bool newBest = depth > 5 && !sameMove(bestMove, w.rootBestMove) && std::abs(bestScore) < 19000;
    // With several lines only whole iterations are reported, unless the front end wants
    // live reports: then the iteration's own root node tells each line's first score.
    bool told = w.rootLineCount <= 1 || (w.request->liveLines && rootDepth == depth);
    if (((depth > 3 && firstScored) || newBest) && told)
      reportMidIterationLine(w, bestScore, ScoreBound::EXACT, w.pv[1]);
    reportCurrentMove(w, move, index + 1);
    if (depth > 4 && firstScored) w.firstMoveSeconds = secondsSince(w.iterationStartClock);
  }
  w.rootScore = bestScore;
  if (bestMove != NO_MOVE) w.rootBestMove = bestMove;
}

void reportMidIterationLine(SearchWorker& w, int score, ScoreBound bound, const int32_t* moves) {
  int depth = w.iterationDepth;
  // A search of one line tells its lines unnumbered; with several, the line being
  // searched is the one after those this iteration has found.
  int lineNumber = w.rootLineCount > 1 ? w.excludedCount + 1 : 0;
  w.lastLive = SearchWorker::LiveLine{lineNumber, depth, score, moves[0] >= 1 ? moves[1] : NO_MOVE, bound};
  reportLine(w, score, depth, bound, false, lineNumber, moves);
}

void reportRootLineLive(SearchWorker& w, int depth, int score) {
  // Only the iteration's own root node: a shallower search of the root for a first move
  // to try has scores of another depth.
  if (w.index != 0 || !w.request->liveLines || depth != w.iterationDepth || depth <= 3) return;
  if (std::abs(score) >= 19000) return;
  reportMidIterationLine(w, score, ScoreBound::EXACT, w.pv[1]);
}

void reportProgress(SearchWorker& w) {
  if (w.index != 0 || !w.request->reports) return;
  long now = clockMs();
  if (now - w.lastProgressClock < PROGRESS_INTERVAL_MS) return;
  w.lastProgressClock = now;
  SearchEvent event{SearchEventKind::PROGRESS, {}, {}, {}};
  SearchProgressReport& progress = event.progress;
  progress.depth = w.iterationDepth.load(std::memory_order_relaxed);
  progress.selDepth = w.maxPly > 1 ? w.maxPly - 1 : 0;
  progress.nodes = static_cast<unsigned long long>(totalNodes(*w.pool));
  long elapsed = now - w.pool->progress.startClock;
  progress.milliseconds = elapsed < 0 ? 0 : elapsed;
  progress.hashfull = hashFullPerMille(w.table);
  sendEvent(w, event);
}

bool checkScoreDrop(SearchWorker& w) {
  // Only the main thread keeps the clock that a drop buys time on, and only the search of
  // the best line compares with the last iteration's score.
  if (w.index != 0 || w.excludedCount != 0) return false;
  int cur = w.rootScore, last = w.lastScore;
  if (std::abs(cur) >= 19000) return false;
  int margin = std::abs(last) >= 300 ? 40 : 25;
  if (w.rootPosition.sideToMove == WHITE) {
    if (last > -800 && cur < 550 && cur < last - margin) {
      w.scoreDrop = last - cur;
      w.scoreDropLevel = cur < last - 2 * margin ? LARGE_DROP : SMALL_DROP;
      return true;
    }
  } else if (last < 800 && cur > -550 && cur > last + margin) {
    w.scoreDrop = cur - last;
    w.scoreDropLevel = cur > last + 2 * margin ? LARGE_DROP : SMALL_DROP;
    return true;
  }
  return false;
}

SearchResult think(SearchPool& pool, const SearchRequest& request) {
  // Step 1. A change of the number of threads takes effect now, before any helper
  // searches; the main worker takes up the request.
  setSearchThreadCount(pool, request.threads);
  SearchWorker& w = *pool.main;
  beginSearch(w, request);
  Move bestMove = NO_MOVE;
  // Steps 2 and 3. The root prepared, the helpers started.
  prepareRoot(w, request, bestMove);
  // Steps 4 to 6. Iterative deepening until a limit or a decision ends it.
  deepen(w, bestMove);
  stopHelpers(pool);
  // Step 7. The move and score of the search. The request is the caller's: the worker
  // lets go of it.
  SearchResult result = collectResult(w, bestMove);
  releaseRequest(pool);
  return result;
}

SearchLine resultLine(const SearchPool& pool, const SearchResult& result) {
  SearchLine line;
  const SearchWorker& w = *pool.main;
  line.depth = result.depth;
  line.selDepth = result.selDepth;
  line.score = result.score;
  line.centiseconds = elapsedCentiseconds(w);
  line.nodes = static_cast<unsigned long long>(totalNodes(pool));
  line.hashfull = hashFullPerMille(pool.table);
  line.rootSide = w.rootPosition.sideToMove;
  line.drawScore = result.drawScore;
  std::memcpy(line.moves, result.line, sizeof(line.moves));
  return line;
}

void helperThink(SearchWorker& w, int maxDepth) {
  const Position& root = w.rootPosition;
  int side = root.sideToMove;
  w.position = root;
  std::memset(w.historyTable, 0, sizeof(w.historyTable));
  startSearch(w, root);
  w.iterationDepth = 1;
  startIteration(w, root);
  Move bestMove = NO_MOVE;
  MoveList& rootList = w.moveStack[1];
  prepareMoves(w, side, 1, -MATE_SCORE, MATE_SCORE, bestMove);
  restrictRootMoves(*w.request, rootList);
  w.rootLineCount = 1;
  w.rootScore = -NO_SCORE;
  for (int d = 1; d <= maxDepth && !w.pool->helpersStop.load(std::memory_order_relaxed); ++d) {
    if (helperSkipsDepth(w.index, d, root.ply)) continue;
    w.iterationDepth = d;
    w.maxPly = 0;
    startIteration(w, root);
    promoteRootMove(w.position, rootList, bestMove);
    int score = search(w, side, 0, d, d - (MATE_SCORE - 1), (MATE_SCORE - 1) - d, bestMove, NO_NULL_MOVE);
    if (score == SEARCH_ABORTED) break;
    storeRootResult(w, score, bestMove, d);
    w.completedDepth = d;
    w.completedScore = score;
    w.completedMove = bestMove;
    // The line of the completed iteration, kept apart from the rows the next one writes.
    std::memcpy(w.pv[0], w.pv[1], sizeof(w.pv[0]));
  }
}
