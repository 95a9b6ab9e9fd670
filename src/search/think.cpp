// The root driver: iterative deepening, the time decisions, playing the move, and the
// resign and draw decisions.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/inputs.h"
#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "search/hooks.h"
#include "board/keys.h"
#include "search/ordering.h"
#include "search/repetition.h"
#include "search/root.h"
#include "search/search_state.h"
#include "search/transposition.h"

SearchState searchState;
PvTable pvTable;
std::atomic<long> nodeCount{0};
std::atomic<int> iterationDepth{0};
std::atomic<int> currentRootMove{NO_MOVE};
std::atomic<int> currentMoveNumber{1};
std::atomic<long> searchStartClock{0};
std::atomic<long> lastClockReading{0};
std::atomic<int> analysisMode{0};
std::atomic<int> drawAcceptable{0};
std::atomic<int> targetNodeRate{0};
static std::atomic<int> rootMoveTotal{0};  // the root list's length, for the input thread's progress line
int searchScore = 0;
int rootScore = 0;
int searchSide = WHITE;
int drawScore = 0;
Move thinkBestMove = NO_MOVE;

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

void report(int score, int depth, int failHigh, int withStat) {
  if (reportSearchHook) reportSearchHook(score, depth, elapsedCentiseconds(), failHigh, withStat);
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
}  // namespace

int rootMoveCount() { return rootMoveTotal.load(std::memory_order_relaxed); }

void initSearchStacks() {
  std::memset(&searchState.position, OFF_BOARD, sizeof(Position));
  for (int i = 0; i < 50; ++i) std::memset(&searchState.positionStack[i], OFF_BOARD, sizeof(SavedTail));
}

void startSearch(const Position& rootPosition) {
  ++searchAge;
  searchState.stableIterations = 0;
  const Position& p = rootPosition;
  // Without pawns, a side with no piece may well be in zugzwang: no null move then.
  bool noPawns = p.whitePawnCount == 0 && p.blackPawnCount == 0;
  searchState.nullMoveAllowed = (noPawns && (p.whitePieceCount == 0 || p.blackPieceCount == 0)) ? 0 : 1;
  for (int i = 0; i < KILLER_PLIES; ++i) searchState.killerMoves[i] = NO_MOVE;
  drawScore = computeDrawScore(rootPosition);
  pvTable[50][0] = 0;
  pvTable[FAIL_HIGH_ROW][0] = 0;
}

void startIteration(const Position& rootPosition) {
  Position& position = searchState.position;
  position = rootPosition;
  position.indexKey = computeIndexKey(position);
  position.lockKey = computeLockKey(position);
  position.pawnKey = computePawnKey(position);
  int q = 3 * iterationDepth + 6;
  if (q % 2 == 0) ++q;
  searchState.quiescencePly = q > MAX_QUIESCENCE_PLY ? MAX_QUIESCENCE_PLY : q;
  searchState.moveStack[1].checkInfo = findCheckers(position);
  searchState.moveStack[0].extensionCredit = 0;
  searchState.moveStack[0].moveKind = MADE_QUIET;
  searchState.moveStack[1].fewMovesLimit = 2;
  if (iterationDepth > 4) searchState.iterationStartClock = clockMs();
  searchState.rootMoveChanged = 0;
  searchState.scoreDropLevel = 0;
  currentMoveNumber = 1;
}

void reportRootMove(int index, Move move, int bestScore, Move bestMove) {
  searchState.rootMoveChanged = 0;
  currentMoveNumber = index + 1;
  currentRootMove = move;
  int depth = iterationDepth;
  bool firstScored = std::abs(rootScore) > 19000 && std::abs(bestScore) < 19000;
  bool newBest = depth > 5 && !sameMove(bestMove, searchState.rootBestMove) && std::abs(bestScore) < 19000;
  bool throttled = searchInputs.limitStrength && searchInputs.uciElo < 2200 && firstScored;
  if ((depth > 3 && firstScored) || newBest || throttled) report(bestScore, depth, 0, 0);
  if (reportCurrentMoveHook) reportCurrentMoveHook();
  if (depth > 4 && firstScored) searchState.firstMoveSeconds = secondsSince(searchState.iterationStartClock);
  rootScore = bestScore;
  if (bestMove != NO_MOVE) searchState.rootBestMove = bestMove;
}

bool checkScoreDrop() {
  int cur = rootScore, last = searchScore;
  if (std::abs(cur) >= 19000) return false;
  int margin = std::abs(last) >= 300 ? 40 : 25;
  if (searchSide == WHITE) {
    if (last > -800 && cur < 550 && cur < last - margin) {
      searchState.scoreDrop = last - cur;
      searchState.scoreDropLevel = cur < last - 2 * margin ? 1 : 2;
      return true;
    }
  } else if (last < 800 && cur > -550 && cur > last + margin) {
    searchState.scoreDrop = cur - last;
    searchState.scoreDropLevel = cur > last + 2 * margin ? 1 : 2;
    return true;
  }
  return false;
}

bool considerResignOrDraw(int side, const Position& game) {
  SearchState& s = searchState;
  int score = searchScore;
  int& streak = side == WHITE ? s.whiteLosingStreak : s.blackLosingStreak;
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
  s.drawOfferStreak = drawish && lateOrLight ? s.drawOfferStreak + 1 : 0;
  if (s.drawOfferStreak > 4 && searchInputs.drawOffersEnabled) {
    drawAcceptable = 1;
    s.drawOfferStreak = -3;
    std::printf("offer draw\n");
    std::fflush(stdout);
    return true;
  }
  drawAcceptable = 0;
  int opponent = searchInputs.opponentSide;
  bool content = (opponent == BLACK && score <= drawScore) || (opponent == WHITE && score >= drawScore);
  s.drawAcceptStreak = content ? s.drawAcceptStreak + 1 : 0;
  if (s.drawAcceptStreak > 5 && (game.ply > 84 || (game.whiteMaterial <= 1100 && game.blackMaterial <= 1100)) &&
      game.whitePieceCount <= 2 && game.blackPieceCount <= 2)
    drawAcceptable = 1;
  return false;
}

int think(Position& rootPosition, int type, int maxDepth) {
  // Step 1. Reset the counters and take a copy of the root.
  SearchState& s = searchState;
  s.firstMoveSeconds = 0;
  bool extended = false;
  nodeCount = 0;
  s.nextClockCheck = FIRST_CLOCK_CHECK;
  searchScore = 0;
  analysisMode = type == SEARCH_ANALYSE ? 1 : 0;
  // The stop request is not cleared here: whoever asks for a search clears it then, so a
  // stop sent before this search began still ends it.
  s.position = rootPosition;
  s.rootPosition = rootPosition;
  searchStartClock = clockMs();
  searchSide = rootPosition.sideToMove;
  markInterruptible(true);
  Move bestMove = NO_MOVE;
  // Decided once, after the search: a ponder hit arriving later must not find the move
  // unplayed but announced.
  bool playing = type == SEARCH_PLAY || (type == SEARCH_PONDER && searchInputs.ponderState == PONDER_HIT);

  // Step 2. Only a search that will play its move asks the book: taking a book move records it in
  // the game and makes it, so a ponder search that has not been hit would put a move into
  // the game that was never announced. It searches instead.
  int book = NO_BOOK_MOVE;
  if (playing && rootPosition.ply < 70 && pickBookMoveHook) book = pickBookMoveHook(s.position, bestMove);
  if (book != NO_BOOK_MOVE) {
    searchScore = 10 * book;
    iterationDepth = 1;
    pvTable[1][0] = 1;
    pvTable[1][1] = bestMove;
  } else {
    // Step 3. Prepare the search: fresh history, killers and draw score, and the root's
    // move list, generated once and reordered by each iteration.
    int side = rootPosition.sideToMove;
    iterationDepth = 1;
    std::memset(s.historyTable, 0, sizeof(s.historyTable));
    startSearch(rootPosition);
    startIteration(rootPosition);
    MoveList& rootList = s.moveStack[1];
    prepareMoves(side, 1, -MATE_SCORE, MATE_SCORE, bestMove);
    rootMoveTotal = rootList.quietCount;
    rootScore = -NO_SCORE;
    // Step 4. Iterative deepening: each iteration searches one ply deeper, starting with
    // the best move of the last one.
    while (iterationDepth <= maxDepth) {
      int d = iterationDepth;
      startIteration(rootPosition);
      promoteRootMove(rootList, bestMove);
      int alpha = d - (MATE_SCORE - 1), beta = (MATE_SCORE - 1) - d;
      int score = search(side, 0, d, alpha, beta, bestMove, 1);
      bool aborted = score == SEARCH_ABORTED;
      if (searchInputs.outputEnabled && !aborted && (d > 3 || mateWithinReach(score, d))) {
        currentRootMove = bestMove;
        currentMoveNumber = 1;
        report(score, d, 0, 1);
      }
      if (!aborted) storeHash(bucketOf(hashIndexKey(s.position)), score, bestMove, alpha, beta, 0, d);
      iterationDepth = d + 1;
      if (aborted) {
        // The reported depth is the interrupted one only when its first move was done.
        if (currentMoveNumber == 1) iterationDepth = d;
        break;
      }
      // Step 5. A large score drop or swing early in the budget buys extra time, once.
      float elapsed = secondsSince(searchStartClock);
      float budget = searchInputs.timeBudget, extension = searchInputs.timeExtension;
      if (!extended) {
        if (s.scoreDropLevel == 1 && s.scoreDrop >= 85 && elapsed > 0.33f * budget) {
          searchInputs.timeBudget = budget + 0.6f * extension;
          searchInputs.timeExtension = 0.4f * extension;
          extended = true;
        } else if (std::abs(searchScore - score) >= 95 && std::abs(searchScore) < 400 && elapsed > 0.27f * budget) {
          searchInputs.timeBudget = budget + 0.4f * extension;
          searchInputs.timeExtension = 0.6f * extension;
          extended = true;
        }
      }
      // Step 6. Stop deepening when a mate is in reach, when the next iteration would not
      // finish in time, with a single legal move, or with a stable easy recapture.
      searchScore = score;
      if (mateWithinReach(score, d)) break;
      if (d >= 4 && searchInputs.ponderState == PONDER_NONE) {
        budget = searchInputs.timeBudget;
        if (rootList.quietCount == 1 && type != SEARCH_ANALYSE) break;
        if (1.22f * s.firstMoveSeconds > budget - elapsed) break;
        int to = moveTo(bestMove);
        if (bestMove != NO_MOVE && !isCastling(bestMove) && to == lastTradeCell &&
            PIECE_VALUE[rootPosition.board[to] & 7] > 200 && s.stableIterations >= 4 && s.scoreDropLevel != 1 &&
            elapsed > 0.2f * budget)
          break;  // an easy recapture
      }
      ++s.stableIterations;
      if (d + 1 > maxDepth) break;
    }
    // Step 7. Play the move on the copy of the root when this search is to play it.
    if (std::abs(rootScore) < MATE_SCORE) searchScore = rootScore;
    if (searchInputs.stopRequest == STOP_ABORT) return 0;
    // The copy taken when the search started: the caller's record may be the game's.
    s.position = s.rootPosition;
    playing = type == SEARCH_PLAY || (type == SEARCH_PONDER && searchInputs.ponderState == PONDER_HIT);
    if (bestMove != NO_MOVE && type != SEARCH_ANALYSE && std::abs(searchScore) < MATE_SCORE - 1 && playing) {
      int promotion = movePromotion(bestMove) + 3;
      if (recordMoveHook) recordMoveHook(s.position, bestMove, promotion);
      uint32_t changed, old;
      makeMove(bestMove, s.position, changed, old, promotion);
      searchInputs.gameResult = RESULT_IN_PROGRESS;
    }
  }

  // Step 8. Announce the move and decide about resigning and draws.
  thinkBestMove = bestMove;
  lastClockReading = clockMs();
  if (playing) {
    markInterruptible(false);
    report(searchScore, iterationDepth - 1, 0, 0);
    rootPosition = s.position;
    if (announceMoveHook) announceMoveHook();
    if (searchInputs.gameResult == RESULT_IN_PROGRESS) considerResignOrDraw(searchSide, rootPosition);
    if (gameOverHook) gameOverHook(rootPosition);
  }
  return searchScore;
}
