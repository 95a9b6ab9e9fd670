#include "control/search_thread.h"

#include <cstdio>

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "control/game.h"
#include "control/hooks.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/time_control.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "movegen/legal.h"
#include "search/repetition.h"
#include "search/think.h"
#include "search/transposition.h"

Event wakeEvent;
Event interruptibleEvent;
Event idleEvent;

namespace {

// Auto-reset and initially set: whoever waits on it successfully owns the game until it
// sets it again.
Event gameEvent;
thread_local bool gameHeld = false;
thread_local bool onSearchThread = false;

// Engine moves recorded so far, and the count when the current search began: the two
// differ once the search (or the book) has played its move.
std::atomic<long> engineMovesRecorded{0};
long movesBeforeThink = 0;
Move lastEngineMove = NO_MOVE;
// The position the running think plays on (the game position or a ponder copy).
Position* thinkRoot = nullptr;
// The copy of it that the reports read (also from the input thread, after the search).
Position reportRoot;

bool holdGame(int timeoutMs) {
  if (gameHeld) return true;
  gameHeld = waitEvent(gameEvent, timeoutMs);
  return gameHeld;
}

void releaseGame() {
  if (!gameHeld) return;
  gameHeld = false;
  setEvent(gameEvent);
}

bool engineMovedSinceThinkStarted() { return engineMovesRecorded != movesBeforeThink; }

// Runs the root search on root; the game is held on entry and may or may not be on return.
// A search the thread starts by itself (pondering after its move, the next search after a
// ponder hit or miss) forgets a "move now" that was meant for the search before it; an
// abort always stands until the input thread posts a new request.
int runThink(Position& root, int type, int maxDepth, bool posted) {
  holdGame(WAIT_FOREVER);
  applyPendingTableChanges();
  if (!posted) {
    int moveNow = STOP_PLAY_NOW;
    searchInputs.stopRequest.compare_exchange_strong(moveNow, STOP_NONE);
  }
  setThinkingRoot(root);
  thinkRoot = &root;
  movesBeforeThink = engineMovesRecorded;
  return think(root, type, maxDepth);
}

// Plays move on position through the coordinate validator; record 1 appends it to the
// game record. False when it is not legal there.
bool playMove(Position& position, Move move, int record) {
  int from = moveFrom(move), to = moveTo(move);
  int fromFile = from, fromRow = position.sideToMove == WHITE ? 1 : 8, toFile = to, toRow = fromRow;
  if (!isCastling(move)) {
    fromFile = (from - 22) % 10;
    fromRow = (from - 22) / 10;
    toFile = (to - 22) % 10;
    toRow = (to - 22) / 10;
  }
  // Pawn moves carry their promotion piece (a queen unless the search chose a knight or a
  // rook); other moves carry no piece and a queen is as good as any.
  int promotion = movePromotion(move) == 0 ? QUEEN : promotionPiece(move);
  int outFrom, outTo;
  return applyCoordinateMove(position, fromFile, fromRow, toFile, toRow, position.sideToMove, 0, promotion, record,
                             outFrom, outTo) == 1;
}

bool engineToMove() {
  int opponent = searchInputs.opponentSide;
  return opponent != NEITHER_SIDE && opponent != engine.gamePosition.sideToMove &&
         searchInputs.gameResult == RESULT_IN_PROGRESS;
}

// Pondering in WinBoard mode: after its own move the engine searches the position after
// the reply it expects, until the opponent's move shows whether it guessed right. True
// after a hit or a miss: the game has moved on and the engine is to move (or, after a hit
// that the search answered, to ponder again). False when there was nothing to ponder or
// the ponder search ended for another reason.
bool ponder() {
  holdGame(WAIT_FOREVER);
  Position copy = engine.gamePosition;
  Move reply = expectedReply();
  if (reply == NO_MOVE || !playMove(copy, reply, 0)) return false;
  // The opponent moves from the game position: its key goes into the repetition history
  // now, before the search reads that history.
  recordRepetitionKey(engine.gamePosition);
  searchInputs.ponderState = PONDER_ACTIVE;
  engine.ponderPosition = copy;
  engine.searchRunning = 2;
  runThink(copy, SEARCH_PONDER, searchInputs.depthLimit, false);
  holdGame(WAIT_FOREVER);
  // A reply that was announced belongs to the game, whatever stopped the search.
  if (engineMovedSinceThinkStarted()) engine.gamePosition = copy;
  // The opponent's move sets a hit or a miss while holding the game, as this does: the
  // two cannot cross.
  int state = searchInputs.ponderState.exchange(PONDER_NONE);
  engine.searchRunning = 1;
  clearPosition(engine.ponderPosition);
  return (state == PONDER_HIT || state == PONDER_MISS) && searchInputs.stopRequest != STOP_ABORT;
}

void playRequest() {
  bool posted = true;
  for (;;) {
    holdGame(WAIT_FOREVER);
    if (searchInputs.stopRequest == STOP_ABORT) break;
    if (engineToMove()) {
      runThink(engine.gamePosition, SEARCH_PLAY, searchInputs.depthLimit, posted);
      posted = false;
      // A search that played nothing (no legal move, or stopped) ends the request.
      if (!engineMovedSinceThinkStarted()) break;
      continue;
    }
    bool mayPonder = engine.ponderEnabled == 1 && !engine.uciMode &&
                     (searchInputs.opponentSide == WHITE || searchInputs.opponentSide == BLACK) &&
                     searchInputs.gameResult == RESULT_IN_PROGRESS;
    if (!mayPonder || !ponder()) break;
  }
  holdGame(WAIT_FOREVER);
  // A UCI "go" always gets its answer, also when no search could run.
  if (engine.uciMode && printMoveHook) printMoveHook(engine.gamePosition, NO_MOVE);
}

// A UCI "go ponder". A "ponderhit" that came after the search had ended by itself (at a
// mate or the depth limit) is answered with what that search found.
void ponderGameRequest() {
  runThink(engine.gamePosition, SEARCH_PONDER, searchInputs.depthLimit, true);
  holdGame(WAIT_FOREVER);
  int state = searchInputs.ponderState.exchange(PONDER_NONE);
  if (state == PONDER_HIT && !engineMovedSinceThinkStarted() && searchInputs.stopRequest != STOP_ABORT &&
      printMoveHook)
    printMoveHook(engine.gamePosition, NO_MOVE);
}

// The search thread. Between requests it holds the game while it marks itself idle, and
// requestSearch posts only while holding the game and finding the thread idle: a request
// is either taken up whole or refused, never half seen.
void searchThreadMain() {
  onSearchThread = true;
  holdGame(WAIT_FOREVER);
  for (;;) {
    searchInputs.ponderState = PONDER_NONE;
    setEvent(interruptibleEvent);
    setEvent(idleEvent);
    engine.searchRunning = 0;
    releaseGame();
    waitEvent(wakeEvent, WAIT_FOREVER);
    holdGame(WAIT_FOREVER);
    switch (engine.requestCode) {
      case REQUEST_ANALYSE:
        runThink(engine.gamePosition, SEARCH_ANALYSE, 34, true);
        break;
      case REQUEST_PONDER_GAME:
        ponderGameRequest();
        break;
      case REQUEST_PLAY:
        playRequest();
        break;
      default:
        break;
    }
    holdGame(WAIT_FOREVER);
  }
}

}  // namespace

GameAccess::GameAccess() : outermost(!gameHeld) {
  if (outermost) holdGame(WAIT_FOREVER);
}

GameAccess::~GameAccess() {
  if (outermost) releaseGame();
}

void startSearchThread() {
  initEvent(wakeEvent, false);
  initEvent(interruptibleEvent, true);
  initEvent(idleEvent, true);
  initEvent(gameEvent, false);
  setEvent(gameEvent);
  startThread(searchThreadMain);
}

void requestSearch(int code) {
  GameAccess access;
  if (searchInputs.ponderState > 0 || engine.searchRunning != 0) return;
  if (code != REQUEST_PLAY && code != REQUEST_ANALYSE && code != REQUEST_PONDER_GAME) return;
  // The request is taken up here, on the input thread: from now on the thread counts as
  // busy, a stop applies to this search (the old one, if any, is forgotten) and a
  // "ponderhit" finds the ponder search it belongs to, however late the thread wakes.
  engine.requestCode = code;
  searchInputs.stopRequest = STOP_NONE;
  engine.searchRunning = code == REQUEST_PONDER_GAME ? 2 : 1;
  if (code == REQUEST_PONDER_GAME) engine.ponderPosition = engine.gamePosition;
  if (code != REQUEST_PLAY) searchInputs.ponderState = PONDER_ACTIVE;
  resetEvent(idleEvent);
  resetEvent(interruptibleEvent);
  setEvent(wakeEvent);
}

void stopSearch() {
  // The abort stands until the next request: a search that has not started yet sees it
  // as soon as it does. The caller never holds the game here (the thread may need it to
  // finish).
  searchInputs.stopRequest = STOP_ABORT;
  waitEvent(idleEvent, WAIT_FOREVER);
}

void waitUntilIdle() { waitEvent(idleEvent, WAIT_FOREVER); }

void startAnalysis() {
  stopSearch();
  searchInputs.timeBudget = 1200.0f;
  requestSearch(REQUEST_ANALYSE);
}

void startGo(const SearchLimits& limits, bool claimFinishedGame) {
  if (limits.infinite) {
    searchInputs.opponentSide = NEITHER_SIDE;
    stopSearch();
    {
      GameAccess access;
      applyAnalysisLimits(limits);
    }
    startAnalysis();
    return;
  }
  // The engine plays the side to move; a search still running ends first, and must not
  // start again by itself meanwhile.
  {
    GameAccess access;
    searchInputs.opponentSide = otherSide(engine.gamePosition.sideToMove);
  }
  if (engine.searchRunning != 0) stopSearch();
  GameAccess access;
  applySearchLimits(limits);
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  if (claimFinishedGame && settleGameEnd(engine.gamePosition)) return;
  requestSearch(limits.ponder ? REQUEST_PONDER_GAME : REQUEST_PLAY);
}

void newGame() {
  // A search that is stopped here must not start again by itself.
  if (engine.searchRunning) searchInputs.opponentSide = NEITHER_SIDE;
  stopSearch();
  GameAccess access;
  setStartPosition(engine.gamePosition);
  clearPosition(engine.ponderPosition);
  searchInputs.gameStartPosition = engine.gamePosition;
  clearGameRecord();
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  resetClock();
}

void newGameFromFen(const Position& start) {
  newGame();
  GameAccess access;
  searchInputs.gameStartPosition = start;
}

namespace {

// The opponent's move on the game position, which the caller holds.
int userMoveHeld(int fromFile, int fromRow, int toFile, int toRow, int pieceCode, int promotion) {
  Position& game = engine.gamePosition;
  int from, to;
  if (!applyCoordinateMove(game, fromFile, fromRow, toFile, toRow, game.sideToMove, pieceCode, promotion, 1, from, to))
    return 0;
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  GameEnd end = gameOverTest(game);
  if (searchInputs.ponderState == PONDER_ACTIVE) {
    // The guess was right when the game now stands exactly where the ponder search began.
    if (!end.over && positionsEqual(game, engine.ponderPosition)) {
      searchInputs.ponderState = PONDER_HIT;
      ponderHitTiming();
    } else {
      searchInputs.ponderState = PONDER_MISS;
    }
  }
  if (end.over) {
    if (printGameEndHook) printGameEndHook(end);
  } else {
    requestSearch(REQUEST_PLAY);
  }
  return 1;
}

}  // namespace

int playUserMove(const char* text, const SearchLimits& limits, MoveTextReader readText) {
  {
    GameAccess access;
    applySearchLimits(limits);
  }
  // A move for the side the engine is thinking for ends that search first.
  if (engine.searchRunning == 1) stopSearch();
  GameAccess access;
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  int fromFile = -1, fromRow = -1, toFile = -1, toRow = -1, pieceCode = PAWN, promotion = QUEEN;
  readText(text, engine.gamePosition, fromFile, fromRow, toFile, toRow, pieceCode, promotion);
  // A pawn cannot become a king or stay a pawn.
  if (toFile == -1 || toRow == -1 || promotion == KING || promotion == PAWN) return 0;
  return userMoveHeld(fromFile, fromRow, toFile, toRow, pieceCode, promotion);
}

int userMove(int fromFile, int fromRow, int toFile, int toRow, int pieceCode) {
  GameAccess access;
  return userMoveHeld(fromFile, fromRow, toFile, toRow, pieceCode, QUEEN);
}

const Position& thinkingRoot() { return reportRoot; }
void setThinkingRoot(const Position& root) { reportRoot = root; }

Move expectedReply() {
  GameAccess access;
  const Position& game = engine.gamePosition;
  HashEntry entry;
  Move move = NO_MOVE;
  if (lookupPonderEntry(engine.gamePosition, entry)) move = entry.move;
  const int32_t* line = rootLine();
  if (findLegalMove(game, move) == NO_MOVE) move = line[0] >= 2 ? line[2] : NO_MOVE;
  return findLegalMove(game, move);
}

void recordMoveOnAnyThread(const Position& before, Move move, int promotion) {
  if (onSearchThread) {
    lastEngineMove = move;
    engineMovesRecorded = engineMovesRecorded + 1;
  }
  // While the engine ponders, its search reads the repetition history below its root;
  // the position the opponent moves from was entered there when the ponder began.
  bool keptByPonder = !onSearchThread && !engine.uciMode && engine.searchRunning == 2 &&
                      searchInputs.ponderState == PONDER_ACTIVE;
  recordGameMove(before, move, promotion, !keptByPonder);
}

void setInterruptible(bool set) {
  if (set) {
    setEvent(interruptibleEvent);
    releaseGame();
  } else {
    holdGame(WAIT_FOREVER);
    resetEvent(interruptibleEvent);
  }
}

void announceMove() {
  holdGame(WAIT_FOREVER);
  Position& root = *thinkRoot;
  // A search that played nothing still answers with a legal move: the one it chose when
  // it has one, else the first legal move (a search stopped before any was found).
  if (!engineMovedSinceThinkStarted()) {
    Move fallback = findLegalMove(root, searchProgress.bestMove);
    if (fallback == NO_MOVE) fallback = firstLegalMove(root);
    if (fallback != NO_MOVE) playMove(root, fallback, 1);
  }
  bool moved = engineMovedSinceThinkStarted();
  // UCI answers every "go"; WinBoard hears only of a move played.
  if ((engine.uciMode || moved) && printMoveHook) printMoveHook(root, moved ? lastEngineMove : NO_MOVE);
}
