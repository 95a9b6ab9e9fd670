// The root driver: iterative deepening, the time decisions, playing the move, and the
// resign and draw decisions; and the helpers' own iterative deepening beside it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/keys.h"
#include "movegen/attacks.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "search/hooks.h"
#include "search/inputs.h"
#include "search/ordering.h"
#include "search/repetition.h"
#include "search/root.h"
#include "search/worker.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"

SearchProgress searchProgress;
GameDecisions gameDecisions;

namespace {
constexpr int MAX_QUIESCENCE_PLY = 46;
constexpr int KILLER_PLIES = 50;
constexpr int FIRST_CLOCK_CHECK = 25000;
constexpr int LOSING_SCORE = 680;
constexpr int RESIGN_MATERIAL_LEAD = 450;
// A mate at most this many plies beyond the iteration's depth: the next iteration would
// only find the same mate, so the search stops (and reports even a shallow iteration).
constexpr int MATE_REACH = 3;

bool mateWithinReach(int score, int depth) { return std::abs(score) >= MATE_SCORE - MATE_REACH - depth; }

float secondsSince(long startMs) { return static_cast<float>(clockMs() - startMs) / 1000.0f; }

void markInterruptible(bool set) {
  if (setInterruptibleHook) setInterruptibleHook(set);
}

// A report of the main thread's search: its root line, or the given one.
void report(int score, int depth, int failHigh, int withStat, int lineNumber = 0, int upperBound = 0,
            const int32_t* line = nullptr) {
  SearchWorker& w = mainSearch();
  if (reportSearchHook)
    reportSearchHook(SearchReport{score, depth, elapsedCentiseconds(), failHigh, upperBound, withStat, lineNumber,
                                  w.maxPly - 1, line != nullptr ? line : w.pv[1]});
}

// One side may resign when the other is far ahead with enough to win: a rook or queen
// or two pawns, and more pieces or a pawn.
bool opponentCanWin(const Position& p, int side) {
  if (side == WHITE)
    return p.blackMaterial - p.whiteMaterial > RESIGN_MATERIAL_LEAD &&
           (p.blackPieceCount > p.blackMinorCount || p.blackPawnCount >= 2) &&
           (p.blackPieceCount > p.whitePieceCount || p.blackPawnCount >= 1);
  return p.whiteMaterial - p.blackMaterial > RESIGN_MATERIAL_LEAD &&
         (p.whitePieceCount > p.whiteMinorCount || p.whitePawnCount >= 2) &&
         (p.whitePieceCount > p.blackPieceCount || p.whitePawnCount >= 1);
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

// Keeps only the root moves the interface named ("searchmoves"); all of them when it
// named none that the list holds.
void restrictRootMoves(MoveList& rootList) {
  int filters = searchInputs.rootMoveCount;
  if (filters == 0) return;
  auto named = [filters](Move m) {
    for (int i = 0; i < filters; ++i)
      if (sameMove(searchInputs.rootMoves[i], m)) return true;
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
int rootLinesFor(const Position& root, const MoveList& rootList) {
  int wanted = searchInputs.multiPv;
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
  if (searchInputs.outputEnabled && score != SEARCH_ABORTED && (d > 3 || mateWithinReach(score, d))) {
    searchProgress.currentRootMove = bestMove;
    searchProgress.currentMoveNumber = 1;
    report(score, d, 0, 1);
  }
  return score;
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
    w.excludedMoves[i] = lineMove;
  }
  w.excludedCount = 0;
  // Best first for the side to move; equal scores keep the order they were found in.
  for (int i = 1; i < count; ++i)
    for (int j = i; j > 0; --j) {
      bool better = side == WHITE ? found[j].score > found[j - 1].score : found[j].score < found[j - 1].score;
      if (!better) break;
      std::swap(found[j], found[j - 1]);
    }
  for (int i = 0; i < count; ++i) w.lines[i] = found[i];
  bestMove = found[0].move;
  w.rootScore = found[0].score;
  std::memcpy(w.pv[1], found[0].pv, sizeof(w.pv[1]));
  if (searchInputs.outputEnabled && (d > 3 || mateWithinReach(found[0].score, d)))
    for (int i = 0; i < count; ++i) report(found[i].score, d, 0, i == count - 1, i + 1, found[i].upperBound, found[i].pv);
  searchProgress.currentRootMove = bestMove;
  searchProgress.currentMoveNumber = 1;
  return found[0].score;
}

// True once the side to move has a mate in at most the moves a "go mate" asks for.
bool mateFound(int score, int side) {
  int moves = searchInputs.mateMoves;
  return moves > 0 && (side == WHITE ? score : -score) >= MATE_SCORE - 2 * moves;
}

// The root result of a completed iteration, stored as the child of a ply-0 node.
void storeRootResult(SearchWorker& w, int score, Move bestMove, int depth) {
  int alpha = depth - (MATE_SCORE - 1), beta = (MATE_SCORE - 1) - depth;
  storeHash(bucketOf(hashIndexKey(w.position)), w.position, score, bestMove, alpha, beta, 0, depth);
}

// The helper that completed a deeper iteration than the main thread, if any: its move
// has been searched deeper than the main thread's and is played instead.
SearchWorker* deeperHelper(const SearchWorker& main) {
  SearchWorker* chosen = nullptr;
  int depth = main.completedDepth;
  for (int i = 1, n = searchThreadCount(); i < n; ++i) {
    SearchWorker& helper = searchThread(i);
    if (helper.completedDepth > depth && helper.completedMove != NO_MOVE) {
      depth = helper.completedDepth;
      chosen = &helper;
    }
  }
  return chosen;
}
}  // namespace

const int32_t* rootLine() { return mainSearch().pv[1]; }
Move failHighMove() { return mainSearch().pv[FAIL_HIGH_ROW][1]; }
int currentIterationDepth() { return mainSearch().iterationDepth.load(std::memory_order_relaxed); }
int currentDrawScore() { return mainSearch().drawScore; }

void initSearchStacks() { initSearchThreads(); }

void prepareQuietSearch(int megabytes) {
  initSearchStacks();
  if (hashBucketCount() == 0) setHashSize(megabytes);
  searchInputs.timeBudget = 1.0e6f;
  searchInputs.timeExtension = 0.0f;
  searchInputs.ponderState = PONDER_NONE;
  searchInputs.stopRequest = STOP_NONE;
  searchInputs.nodeLimit = 0;
  searchInputs.outputEnabled = 0;
}

void startSearch(SearchWorker& w, const Position& rootPosition) {
  w.stableIterations = 0;
  const Position& p = rootPosition;
  // Without pawns, a side with no piece may well be in zugzwang: no null move then.
  bool noPawns = p.whitePawnCount == 0 && p.blackPawnCount == 0;
  w.nullMoveAllowed = (noPawns && (p.whitePieceCount == 0 || p.blackPieceCount == 0)) ? 0 : 1;
  for (int i = 0; i < KILLER_PLIES; ++i) w.killerMoves[i] = NO_MOVE;
  w.drawScore = computeDrawScore(rootPosition);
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
  w.rootMoveChanged = 0;
  w.scoreDropLevel = 0;
  if (w.index == 0) searchProgress.currentMoveNumber = 1;
}

void reportRootMove(SearchWorker& w, int index, Move move, int bestScore, Move bestMove) {
  w.rootMoveChanged = 0;
  bool firstScored = std::abs(w.rootScore) > 19000 && std::abs(bestScore) < 19000;
  if (w.index == 0) {
    searchProgress.currentMoveNumber = index + 1;
    searchProgress.currentRootMove = move;
    int depth = w.iterationDepth;
    bool newBest = depth > 5 && !sameMove(bestMove, w.rootBestMove) && std::abs(bestScore) < 19000;
    bool throttled = searchInputs.limitStrength && searchInputs.uciElo < 2200 && firstScored;
    // With several lines only whole iterations are reported.
    if (((depth > 3 && firstScored) || newBest || throttled) && w.rootLineCount <= 1) report(bestScore, depth, 0, 0);
    if (reportCurrentMoveHook) reportCurrentMoveHook();
    if (depth > 4 && firstScored) w.firstMoveSeconds = secondsSince(w.iterationStartClock);
  }
  w.rootScore = bestScore;
  if (bestMove != NO_MOVE) w.rootBestMove = bestMove;
}

bool checkScoreDrop(SearchWorker& w) {
  // Only the main thread keeps the clock that a drop buys time on, and only the search of
  // the best line compares with the last iteration's score.
  if (w.index != 0 || w.excludedCount != 0) return false;
  int cur = w.rootScore, last = searchProgress.searchScore;
  if (std::abs(cur) >= 19000) return false;
  int margin = std::abs(last) >= 300 ? 40 : 25;
  if (searchProgress.searchSide == WHITE) {
    if (last > -800 && cur < 550 && cur < last - margin) {
      w.scoreDrop = last - cur;
      w.scoreDropLevel = cur < last - 2 * margin ? 1 : 2;
      return true;
    }
  } else if (last < 800 && cur > -550 && cur > last + margin) {
    w.scoreDrop = cur - last;
    w.scoreDropLevel = cur > last + 2 * margin ? 1 : 2;
    return true;
  }
  return false;
}

bool considerResignOrDraw(int side, const Position& game) {
  GameDecisions& g = gameDecisions;
  int score = searchProgress.searchScore;
  int drawScore = currentDrawScore();
  int& streak = side == WHITE ? g.whiteLosingStreak : g.blackLosingStreak;
  bool losing = side == WHITE ? score < -LOSING_SCORE : score > LOSING_SCORE;
  streak = losing ? streak + 1 : 0;
  if (streak > 3 && searchInputs.resignEnabled && opponentCanWin(game, side)) {
    std::printf("resign\n");
    std::fflush(stdout);
    streak = -2;
    return true;
  }
  bool drawish = score == drawScore || std::abs(score) <= 2;
  bool lateOrLight = game.ply > 84 || (game.whiteMaterial <= 1400 && game.blackMaterial <= 1400);
  g.drawOfferStreak = drawish && lateOrLight ? g.drawOfferStreak + 1 : 0;
  if (g.drawOfferStreak > 4 && searchInputs.drawOffersEnabled) {
    g.drawAcceptable = 1;
    g.drawOfferStreak = -3;
    std::printf("offer draw\n");
    std::fflush(stdout);
    return true;
  }
  g.drawAcceptable = 0;
  int opponent = searchInputs.opponentSide;
  bool content = (opponent == BLACK && score <= drawScore) || (opponent == WHITE && score >= drawScore);
  g.drawAcceptStreak = content ? g.drawAcceptStreak + 1 : 0;
  if (g.drawAcceptStreak > 5 && (game.ply > 84 || (game.whiteMaterial <= 1100 && game.blackMaterial <= 1100)) &&
      game.whitePieceCount <= 2 && game.blackPieceCount <= 2)
    g.drawAcceptable = 1;
  return false;
}

int think(Position& rootPosition, int type, int maxDepth) {
  // Step 1. Reset the counters and take a copy of the root. A change of the number of
  // threads asked for meanwhile takes effect now, before any helper searches.
  applySearchThreadCount();
  // The thread that runs think is the main search thread; worker 0 is its own.
  SearchWorker& w = mainSearch();
  SearchProgress& progress = searchProgress;
  w.firstMoveSeconds = 0;
  bool extended = false;
  w.nodes = 0;
  w.nextClockCheck = FIRST_CLOCK_CHECK;
  progress.searchScore = 0;
  progress.analysisMode = type == SEARCH_ANALYSE ? 1 : 0;
  // The stop request is not cleared here: whoever asks for a search clears it then, so a
  // stop sent before this search began still ends it.
  w.position = rootPosition;
  w.rootPosition = rootPosition;
  progress.startClock = clockMs();
  progress.searchSide = rootPosition.sideToMove;
  markInterruptible(true);
  Move bestMove = NO_MOVE;
  // Decided once, after the search: a ponder hit arriving later must not find the move
  // unplayed but announced.
  bool playing = type == SEARCH_PLAY || (type == SEARCH_PONDER && searchInputs.ponderState == PONDER_HIT);

  // Step 2. Only a search that will play its move asks the book: taking a book move records it in
  // the game and makes it, so a ponder search that has not been hit would put a move into
  // the game that was never announced. It searches instead.
  int book = NO_BOOK_MOVE;
  // Nor when the interface named the root moves to search.
  if (playing && rootPosition.ply < 70 && searchInputs.rootMoveCount == 0 && pickBookMoveHook)
    book = pickBookMoveHook(w.position, bestMove);
  if (book != NO_BOOK_MOVE) {
    progress.searchScore = 10 * book;
    w.iterationDepth = 1;
    w.pv[1][0] = 1;
    w.pv[1][1] = bestMove;
  } else {
    // Step 3. Prepare the search: fresh history, killers and draw score, the game's
    // history below the root, and the root's move list, generated once and reordered by
    // each iteration. The helpers start on the same root.
    int side = rootPosition.sideToMove;
    w.iterationDepth = 1;
    std::memset(w.historyTable, 0, sizeof(w.historyTable));
    ++searchAge;
    startSearch(w, rootPosition);
    copyGameHistory(rootPosition, w.repetitionKeys);
    startIteration(w, rootPosition);
    MoveList& rootList = w.moveStack[1];
    prepareMoves(w, side, 1, -MATE_SCORE, MATE_SCORE, bestMove);
    restrictRootMoves(rootList);
    progress.rootMoveTotal = rootList.quietCount;
    w.rootLineCount = rootLinesFor(rootPosition, rootList);
    w.rootScore = -NO_SCORE;
    // A limited strength is reached by slowing the main thread down: helpers would only
    // make up for it.
    if (!searchInputs.limitStrength) startHelpers(maxDepth);
    // Step 4. Iterative deepening: each iteration searches one ply deeper, starting with
    // the best move of the last one.
    while (w.iterationDepth <= maxDepth) {
      int d = w.iterationDepth;
      int score = w.rootLineCount > 1 ? searchRootLines(w, rootPosition, d, bestMove)
                                      : searchRootLine(w, rootPosition, d, bestMove);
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
        if (progress.currentMoveNumber == 1) w.iterationDepth = d;
        break;
      }
      // Step 5. A large score drop or swing early in the budget buys extra time, once.
      float elapsed = secondsSince(progress.startClock);
      float budget = searchInputs.timeBudget, extension = searchInputs.timeExtension;
      if (!extended) {
        if (w.scoreDropLevel == 1 && w.scoreDrop >= 85 && elapsed > 0.33f * budget) {
          searchInputs.timeBudget = budget + 0.6f * extension;
          searchInputs.timeExtension = 0.4f * extension;
          extended = true;
        } else if (std::abs(progress.searchScore - score) >= 95 && std::abs(progress.searchScore) < 400 &&
                   elapsed > 0.27f * budget) {
          searchInputs.timeBudget = budget + 0.4f * extension;
          searchInputs.timeExtension = 0.6f * extension;
          extended = true;
        }
      }
      // Step 6. Stop deepening when a mate is in reach, when the next iteration would not
      // finish in time, with a single legal move, or with a stable easy recapture.
      progress.searchScore = score;
      if (mateWithinReach(score, d) || mateFound(score, side)) break;
      if (d >= 4 && searchInputs.ponderState == PONDER_NONE) {
        budget = searchInputs.timeBudget;
        if (rootList.quietCount == 1 && type != SEARCH_ANALYSE) break;
        if (1.22f * w.firstMoveSeconds > budget - elapsed) break;
        int to = moveTo(bestMove);
        if (bestMove != NO_MOVE && !isCastling(bestMove) && to == lastTradeCell &&
            PIECE_VALUE[rootPosition.board[to] & 7] > 200 && w.stableIterations >= 4 && w.scoreDropLevel != 1 &&
            elapsed > 0.2f * budget)
          break;  // an easy recapture
      }
      ++w.stableIterations;
      if (d + 1 > maxDepth) break;
    }
    stopHelpers();
    // Step 7. Play the move on the copy of the root when this search is to play it: the
    // main thread'w, or that of a helper that completed a deeper iteration.
    // The best root score of the last, maybe unfinished, iteration; with several lines
    // that of the last whole one.
    if (w.rootLineCount > 1) {
      if (w.completedDepth > 0) progress.searchScore = w.completedScore;
    } else if (std::abs(w.rootScore) < MATE_SCORE) {
      progress.searchScore = w.rootScore;
    }
    // With several lines the reported lines stand: the best of them is played.
    SearchWorker* helper = w.rootLineCount > 1 ? nullptr : deeperHelper(w);
    if (helper != nullptr) {
      bestMove = helper->completedMove;
      progress.searchScore = helper->completedScore;
      std::memcpy(w.pv[1], helper->pv[0], sizeof(w.pv[1]));
      w.iterationDepth = helper->completedDepth + 1;
    }
    if (searchInputs.stopRequest == STOP_ABORT) return 0;
    // The copy taken when the search started: the caller's record may be the game'w.
    w.position = w.rootPosition;
    playing = type == SEARCH_PLAY || (type == SEARCH_PONDER && searchInputs.ponderState == PONDER_HIT);
    if (bestMove != NO_MOVE && type != SEARCH_ANALYSE && std::abs(progress.searchScore) < MATE_SCORE - 1 && playing) {
      int promotion = promotionPiece(bestMove);
      if (recordMoveHook) recordMoveHook(w.position, bestMove, promotion);
      uint32_t changed, old;
      makeMove(bestMove, w.position, changed, old, promotion);
      searchInputs.gameResult = RESULT_IN_PROGRESS;
    }
  }

  // Step 8. Announce the move and decide about resigning and draws.
  progress.bestMove = bestMove;
  progress.lastClockReading = clockMs();
  if (playing) {
    markInterruptible(false);
    report(progress.searchScore, w.iterationDepth - 1, 0, 0);
    rootPosition = w.position;
    if (announceMoveHook) announceMoveHook();
    if (searchInputs.gameResult == RESULT_IN_PROGRESS) considerResignOrDraw(progress.searchSide, rootPosition);
    if (gameOverHook) gameOverHook(rootPosition);
  }
  return progress.searchScore;
}

void helperThink(SearchWorker& w, int maxDepth) {
  const Position& root = w.rootPosition;
  int side = root.sideToMove;
  w.nodes = 0;
  w.position = root;
  std::memset(w.historyTable, 0, sizeof(w.historyTable));
  startSearch(w, root);
  w.iterationDepth = 1;
  startIteration(w, root);
  Move bestMove = NO_MOVE;
  MoveList& rootList = w.moveStack[1];
  prepareMoves(w, side, 1, -MATE_SCORE, MATE_SCORE, bestMove);
  restrictRootMoves(rootList);
  w.rootLineCount = 1;
  w.rootScore = -NO_SCORE;
  for (int d = 1; d <= maxDepth && !helpersStop.load(std::memory_order_relaxed); ++d) {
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
