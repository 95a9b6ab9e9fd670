#include "control/search_thread.h"

#include <cstdio>

#include "board/fen.h"
#include "control/engine_state.h"
#include "control/time_control.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "protocol/game_record.h"
#include "protocol/legal.h"
#include "protocol/move_text.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"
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
int runThink(Position& root, int type, int maxDepth) {
  holdGame(WAIT_FOREVER);
  setReportRoot(root);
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
  int promotion = movePromotion(move);
  promotionType = promotion == 0 ? QUEEN : promotion + 3;
  int outFrom, outTo;
  return applyCoordinateMove(position, fromFile, fromRow, toFile, toRow, position.sideToMove, 0, record, outFrom,
                             outTo) == 1;
}

bool engineToMove() {
  int opponent = engine.opponentSide;
  return opponent != NEITHER_SIDE && opponent != engine.gamePosition.sideToMove &&
         engine.gameResult == RESULT_IN_PROGRESS;
}

// Pondering in WinBoard mode: after its own move the engine searches the position after
// the reply it expects, until the opponent's move shows whether it guessed right.
void ponder() {
  holdGame(WAIT_FOREVER);
  Position copy = engine.gamePosition;
  Move reply = expectedReply();
  if (reply != NO_MOVE && playMove(copy, reply, 0)) {
    // The opponent moves from the game position: its key goes into the repetition
    // history now, before the search reads that history.
    recordRepetitionKey(engine.gamePosition);
    engine.ponderState = PONDER_ACTIVE;
    engine.ponderPosition = copy;
    engine.searchRunning = 2;
    runThink(copy, SEARCH_PONDER, engine.depthLimit);
    holdGame(WAIT_FOREVER);
    // A reply that was announced belongs to the game, whatever stopped the search.
    if (engineMovedSinceThinkStarted()) engine.gamePosition = copy;
    int state = engine.ponderState.exchange(PONDER_NONE);
    // After a hit or a miss the thread wakes again with its last request (play): to
    // ponder the next move, or to search the move actually played.
    if ((state == PONDER_HIT || state == PONDER_MISS) && engine.stopRequest != STOP_ABORT) setEvent(wakeEvent);
  }
  engine.ponderState = PONDER_NONE;
  engine.searchRunning = 0;
  clearPosition(engine.ponderPosition);
  releaseGame();
}

void playRequest() {
  if (engine.ponderState != PONDER_NONE) return;
  engine.searchRunning = 1;
  for (;;) {
    holdGame(WAIT_FOREVER);
    if (!engineToMove()) break;
    runThink(engine.gamePosition, SEARCH_PLAY, engine.depthLimit);
  }
  engine.searchRunning = 0;
  engine.ponderState = PONDER_NONE;
  // A UCI "go" always gets its answer, also when no search could run.
  if (engine.uciMode) printBestMoveFor(engine.gamePosition, NO_MOVE);
  if (engine.ponderEnabled == 1 && !engine.uciMode && engine.stopRequest != STOP_ABORT &&
      (engine.opponentSide == WHITE || engine.opponentSide == BLACK) && engine.gameResult == RESULT_IN_PROGRESS)
    ponder();
}

void searchThreadMain() {
  onSearchThread = true;
  for (;;) {
    releaseGame();
    setEvent(interruptibleEvent);
    setEvent(idleEvent);
    waitEvent(wakeEvent, WAIT_FOREVER);
    resetEvent(idleEvent);
    resetEvent(interruptibleEvent);
    holdGame(WAIT_FOREVER);
    switch (engine.requestCode) {
      case REQUEST_ANALYSE:
        engine.searchRunning = 1;
        engine.ponderState = PONDER_ACTIVE;
        runThink(engine.gamePosition, SEARCH_ANALYSE, 34);
        engine.searchRunning = 0;
        engine.ponderState = PONDER_NONE;
        break;
      case REQUEST_PONDER_GAME:
        engine.ponderPosition = engine.gamePosition;
        engine.searchRunning = 2;
        engine.ponderState = PONDER_ACTIVE;
        runThink(engine.gamePosition, SEARCH_PONDER, engine.depthLimit);
        engine.searchRunning = 0;
        engine.ponderState = PONDER_NONE;
        break;
      case REQUEST_PLAY:
        playRequest();
        break;
      default:
        break;
    }
  }
}

}  // namespace

GameAccess::GameAccess() : outermost(!gameHeld) {
  if (outermost) holdGame(1000);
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
  if (engine.ponderState > 0 || engine.searchRunning != 0) return;
  engine.requestCode = code;
  setEvent(wakeEvent);
}

void stopSearch() {
  waitEvent(interruptibleEvent, 1000);
  engine.stopRequest = STOP_ABORT;
  waitEvent(idleEvent, 1000);
}

void startAnalysis() {
  stopSearch();
  engine.timeBudget = 1200.0f;
  requestSearch(REQUEST_ANALYSE);
}

void newGame() {
  // A search that is stopped here must not start again by itself.
  if (engine.searchRunning) engine.opponentSide = NEITHER_SIDE;
  stopSearch();
  GameAccess access;
  setStartPosition(engine.gamePosition);
  clearPosition(engine.ponderPosition);
  engine.gameStartPosition = engine.gamePosition;
  clearGameRecord();
  engine.gameResult = RESULT_IN_PROGRESS;
  resetClock();
}

void newGameFromFen(const Position& start) {
  newGame();
  GameAccess access;
  engine.gameStartPosition = start;
}

namespace {

// The opponent's move on the game position, which the caller holds.
int userMoveHeld(int fromFile, int fromRow, int toFile, int toRow, int pieceCode) {
  Position& game = engine.gamePosition;
  int from, to;
  if (!applyCoordinateMove(game, fromFile, fromRow, toFile, toRow, game.sideToMove, pieceCode, 1, from, to)) return 0;
  engine.gameResult = RESULT_IN_PROGRESS;
  int over = gameOverTest(game);
  if (engine.ponderState == PONDER_ACTIVE) {
    // The guess was right when the game now stands exactly where the ponder search began.
    if (!over && positionsEqual(game, engine.ponderPosition)) {
      engine.ponderState = PONDER_HIT;
      ponderHitTiming();
    } else {
      engine.ponderState = PONDER_MISS;
    }
  }
  if (over)
    printGameEnd(game);
  else
    requestSearch(REQUEST_PLAY);
  return 1;
}

}  // namespace

int playUserMove(const char* text) {
  // A move for the side the engine is thinking for ends that search first.
  if (engine.searchRunning == 1) stopSearch();
  waitEvent(interruptibleEvent, 1000);
  GameAccess access;
  engine.gameResult = RESULT_IN_PROGRESS;
  int fromFile = -1, fromRow = -1, toFile = -1, toRow = -1, pieceCode = PAWN;
  parseMoveText(text, engine.gamePosition, fromFile, fromRow, toFile, toRow, pieceCode);
  if (toFile == -1 || toRow == -1 || promotionType == KING || promotionType == PAWN) {
    promotionType = QUEEN;
    return 0;
  }
  return userMoveHeld(fromFile, fromRow, toFile, toRow, pieceCode);
}

int userMove(int fromFile, int fromRow, int toFile, int toRow, int pieceCode) {
  waitEvent(interruptibleEvent, 1000);
  GameAccess access;
  return userMoveHeld(fromFile, fromRow, toFile, toRow, pieceCode);
}

Move expectedReply() {
  GameAccess access;
  const Position& game = engine.gamePosition;
  HashEntry entry;
  Move move = NO_MOVE;
  if (lookupPonderEntry(entry)) move = entry.move;
  if (findLegalMove(game, move) == NO_MOVE) move = pvTable[1][0] >= 2 ? pvTable[1][2] : NO_MOVE;
  return findLegalMove(game, move);
}

void recordMoveOnAnyThread(const Position& before, Move move) {
  if (onSearchThread) {
    lastEngineMove = move;
    engineMovesRecorded = engineMovesRecorded + 1;
  }
  // While the engine ponders, its search reads the repetition history below its root;
  // the position the opponent moves from was entered there when the ponder began.
  bool keptByPonder = !onSearchThread && !engine.uciMode && engine.searchRunning == 2 &&
                      engine.ponderState == PONDER_ACTIVE;
  recordGameMove(before, move, !keptByPonder);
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
    Move fallback = findLegalMove(root, thinkBestMove);
    if (fallback == NO_MOVE) fallback = firstLegalMove(root);
    if (fallback != NO_MOVE) playMove(root, fallback, 1);
  }
  bool moved = engineMovedSinceThinkStarted();
  if (engine.uciMode)
    printBestMoveFor(root, moved ? lastEngineMove : NO_MOVE);
  else if (moved)
    announceMoveWinBoard();
}
