#include "control/search_thread.h"

#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "control/decisions.h"
#include "control/engine_state.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/strength.h"
#include "control/time_control.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"

Event wakeEvent;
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
int lastEnginePromotion = 0;  // the piece a pawn became with it, else 0
// The copy of the root the reports read (also from the input thread, after the search).
Position reportRoot;
// The search thread's request, made afresh for each search (large: it is kept here).
SearchRequest request;
// The root line of the last search (or book move): its best move and the reply it expects.
int32_t lastLine[PV_ROW_WORDS] = {};
// The engine has answered the request being worked on.
bool answered = false;
// The search thread, and the request that ends it.
JoinableThread searchThreadHandle;
std::atomic<int> threadQuit{0};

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

// A move of the game played on position: recorded in the game (unless the ponder search
// keeps the opponent's position in the history already) and, when it came through the
// move reader, noted as the last trade.
void recordMove(const Position& before, Move move, int promotion) {
  if (onSearchThread) {
    lastEngineMove = move;
    int to = moveTo(move);
    bool lastRank = (to >= A8 && to <= H8) || (to >= A1 && to <= H1);
    bool promotes = move != PASS_MOVE && !isCastling(move) && (before.board[moveFrom(move)] & 7) == PAWN && lastRank;
    lastEnginePromotion = promotes ? promotion : 0;
    engineMovesRecorded = engineMovesRecorded + 1;
  }
  // A move the engine plays outside the game (UCI) is not recorded; the position it
  // moved from still goes into the repetition history, so that the end of the game it
  // reaches is judged as it would be in the game.
  if (onSearchThread && engine.playsIntoGame == 0) {
    recordRepetitionKey(before);
    return;
  }
  // While the engine ponders, its search reads the repetition history below its root;
  // the position the opponent moves from was entered there when the ponder began.
  bool keptByPonder = !onSearchThread && !engine.uciMode && engine.activity == SearchActivity::PONDERING &&
                      searchSignals.ponder == PONDER_ACTIVE;
  recordGameMove(before, move, promotion, !keptByPonder);
}

// Plays move on position through the move reader, as the opponent's moves come; record
// appends it to the game. False when it is not legal there.
bool playMove(Position& position, Move move, bool record) {
  MoveQuery query;
  int from = moveFrom(move), to = moveTo(move);
  if (isCastling(move)) {
    query.fromFile = from;
    query.fromRow = position.sideToMove == WHITE ? 1 : 8;
    query.toFile = to;
    query.toRow = query.fromRow;
  } else {
    query.fromFile = cellFile(from) - 1;
    query.fromRow = 8 - cellRank(from);
    query.toFile = cellFile(to) - 1;
    query.toRow = 8 - cellRank(to);
  }
  // Pawn moves carry their promotion piece (a queen unless the search chose a knight or a
  // rook); other moves carry no piece and a queen is as good as any.
  query.promotion = movePromotion(move) == 0 ? QUEEN : promotionPiece(move);
  query.pieceCode = 0;
  Position before = position;
  Move played = NO_MOVE;
  if (!applyCoordinateMove(position, query, played)) return false;
  if (&position == &game.position) game.lastTradeCell = tradeCellOf(before, played);
  if (record) recordMove(before, played, query.promotion);
  return true;
}

// The strength limit as the options set it: off from the strongest Elo the machine offers,
// and for an analysis, which is never limited: the limit is on the engine's own moves in a
// game (a ponder search keeps it, as its move may be played).
StrengthLimit limitInForce(SearchMode mode) {
  bool limited = engine.limitStrength != 0 && engine.elo < measuredMaxElo() && mode != SearchMode::ANALYSE;
  return StrengthLimit{limited, engine.elo, engine.nodesPerMove};
}

bool engineToMove() {
  int opponent = engine.opponentSide;
  return opponent != NEITHER_SIDE && opponent != game.position.sideToMove && game.result == RESULT_IN_PROGRESS;
}

// The request for a search of root: the game's history below it, the limits in force,
// the options.
void buildRequest(const Position& root, SearchMode mode, int maxDepth) {
  request.mode = mode;
  request.root = root;
  copyGameHistory(root, game.keys, request.history);
  const SearchPlan plan = currentSearchPlan();
  request.nodeLimit = plan.nodeLimit > 0 ? plan.nodeLimit : 0;
  request.mateMoves = plan.mateMoves;
  request.rootMoveCount = plan.rootMoveCount;
  std::memcpy(request.rootMoves, plan.rootMoves, sizeof(request.rootMoves));
  // Values the search could not use are clamped here: no more lines than the root has
  // legal moves (at least one), a depth within what the search runs.
  LegalMoveList legal;
  listLegalMoves(root, legal, false);
  int lines = engine.multiPv;
  request.multiPv = lines > legal.count ? (legal.count > 0 ? legal.count : 1) : lines < 1 ? 1 : lines;
  request.maxDepth = maxDepth < 1 ? 1 : maxDepth > MAX_SEARCH_DEPTH ? MAX_SEARCH_DEPTH : maxDepth;
  request.threads = engine.threads;
  request.chess960 = engine.chess960 != 0;
  request.strength = limitInForce(mode);
  // A limited search spends at most its work a move, whatever the limits allow.
  long work = request.strength.nodesPerMove;
  if (request.strength.limited && (request.nodeLimit == 0 || request.nodeLimit > work)) request.nodeLimit = work;
  Position standard;
  setStartPosition(standard);
  request.standardStart = positionsEqual(game.start, standard);
  request.lastTradeCell = game.lastTradeCell;
  request.reports = true;
}

// A move from the book for root when the search is to play its move: recorded and made,
// and reported as a line of depth 0 (its value ten times over as its score).
bool playBookMove(Position& root, SearchResult& result) {
  // Nor when the interface named the root moves to search.
  if (root.ply >= BOOK_PLY_LIMIT || currentSearchPlan().rootMoveCount != 0) return false;
  long start = clockMs();
  Move move = NO_MOVE;
  int value = pickBookMove(root, game.keys, move);
  if (value == BOOK_EMPTY) return false;
  result = SearchResult{};
  result.bestMove = move;
  result.score = 10 * value;
  result.drawScore = mainSearch().drawScore;
  result.line[0] = 1;
  result.line[1] = move;
  Position before = root;
  uint32_t changed, old;
  makeMove(move, root, changed, old, QUEEN);
  recordMove(before, move, QUEEN);
  SearchLine line;
  line.score = result.score;
  line.centiseconds = static_cast<int>((clockMs() - start) / 10);
  line.hashfull = hashFullPerMille();
  line.rootSide = before.sideToMove;
  line.drawScore = result.drawScore;
  std::memcpy(line.moves, result.line, sizeof(line.moves));
  relayLine(line);
  return true;
}

// A searched move is played on root and recorded when the search is to play it and it
// is neither missing nor a mate already on the board.
void playSearchedMove(Position& root, const SearchResult& result, SearchMode mode) {
  Move move = result.bestMove;
  if (move == NO_MOVE || mode == SearchMode::ANALYSE || std::abs(result.score) >= MATE_SCORE - 1) return;
  int promotion = promotionPiece(move);
  Position before = root;
  uint32_t changed, old;
  makeMove(move, root, changed, old, promotion);
  recordMove(before, move, promotion);
  game.result = RESULT_IN_PROGRESS;
}

// The engine's answer once its search is to play: a search that played nothing still
// answers with a legal move (the one it chose when it has one, else the first legal move,
// for a search stopped before any was found); then the decisions and the game's end.
void answerSearch(Position& root, const SearchResult& result) {
  if (!engineMovedSinceThinkStarted()) {
    Move fallback = findLegalMove(root, result.bestMove);
    if (fallback == NO_MOVE) fallback = firstLegalMove(root);
    if (fallback != NO_MOVE) playMove(root, fallback, true);
  }
  bool moved = engineMovedSinceThinkStarted();
  EngineEvent event{EngineEventKind::ENGINE_MOVE, {}, {}};
  event.answer = answerFor(root, moved ? lastEngineMove : NO_MOVE);
  event.answer.promotion = moved ? lastEnginePromotion : 0;
  event.answer.score = result.score;
  // The engine's side is the one that was to move at the root.
  if (game.result == RESULT_IN_PROGRESS)
    event.answer.decision = decideAfterMove(reportRoot.sideToMove, result.score, result.drawScore, root);
  sendEvent(event);
  answered = true;
  settleGameEnd(root);
}

// Runs one search on gameRoot (the game position or a ponder copy); the game is held on
// entry and may or may not be on return. A search the thread starts by itself (pondering
// after its move, the next search after a ponder hit or miss) forgets a "move now" that
// was meant for the search before it; an abort always stands until the input thread
// posts a new request. When the engine's moves are not played into the game, the search
// plays its move on a copy of its root.
void runThink(Position& gameRoot, SearchMode mode, int maxDepth, bool posted) {
  holdGame(WAIT_FOREVER);
  Position outsideGame;
  if (engine.playsIntoGame == 0) outsideGame = gameRoot;
  Position& root = engine.playsIntoGame == 0 ? outsideGame : gameRoot;
  applyPendingTableChanges();
  if (!posted) {
    int moveNow = STOP_PLAY_NOW;
    searchSignals.stop.compare_exchange_strong(moveNow, STOP_NONE);
  }
  setThinkingRoot(root);
  setRunningStrength(limitInForce(mode));
  movesBeforeThink = engineMovesRecorded;
  bool playing = mode == SearchMode::PLAY || (mode == SearchMode::PONDER && searchSignals.ponder == PONDER_HIT);
  // Only a search that will play its move asks the book: a ponder search that has not
  // been hit searches instead.
  SearchResult result;
  if (!(playing && bookEnabled && playBookMove(root, result))) {
    buildRequest(root, mode, maxDepth);
    // The search runs on the request's copy: the game is free meanwhile.
    releaseGame();
    result = think(request);
    std::memcpy(lastLine, result.line, sizeof(lastLine));
    if (result.aborted) return;
    // Decided once, after the search: a ponder hit arriving later must not find the move
    // unplayed but announced.
    playing = mode == SearchMode::PLAY || (mode == SearchMode::PONDER && searchSignals.ponder == PONDER_HIT);
    if (!playing) return;
    // A limited search that did its work early waits for the rest of the move's share of
    // the time, before it holds the game again.
    paceLimitedSearch();
    holdGame(WAIT_FOREVER);
    relayLine(resultLine(result));
    playSearchedMove(root, result, mode);
  } else {
    std::memcpy(lastLine, result.line, sizeof(lastLine));
  }
  answerSearch(root, result);
}

// Pondering in WinBoard mode: after its own move the engine searches the position after
// the reply it expects, until the opponent's move shows whether it guessed right. True
// after a hit or a miss: the game has moved on and the engine is to move (or, after a hit
// that the search answered, to ponder again). False when there was nothing to ponder or
// the ponder search ended for another reason.
bool ponder() {
  holdGame(WAIT_FOREVER);
  Position copy = game.position;
  Move reply = expectedReply();
  if (reply == NO_MOVE || !playMove(copy, reply, false)) return false;
  // The opponent moves from the game position: its key goes into the repetition history
  // now, before the search reads that history.
  recordRepetitionKey(game.position);
  searchSignals.ponder = PONDER_ACTIVE;
  game.ponderPosition = copy;
  engine.activity = SearchActivity::PONDERING;
  runThink(copy, SearchMode::PONDER, currentSearchPlan().depthLimit, false);
  holdGame(WAIT_FOREVER);
  // A reply that was announced belongs to the game, whatever stopped the search.
  if (engineMovedSinceThinkStarted()) game.position = copy;
  // The opponent's move sets a hit or a miss while holding the game, as this does: the
  // two cannot cross.
  int state = searchSignals.ponder.exchange(PONDER_NONE);
  engine.activity = SearchActivity::THINKING;
  clearPosition(game.ponderPosition);
  return (state == PONDER_HIT || state == PONDER_MISS) && searchSignals.stop != STOP_ABORT;
}

// A UCI "go" always gets its answer, also when no search could run or none played.
void answerUnansweredGo() {
  if (answered) return;
  EngineEvent event{EngineEventKind::ENGINE_MOVE, {}, {}};
  event.answer = answerFor(game.position, NO_MOVE);
  sendEvent(event);
  answered = true;
}

void playRequest() {
  bool posted = true;
  for (;;) {
    holdGame(WAIT_FOREVER);
    if (searchSignals.stop == STOP_ABORT) break;
    if (engineToMove()) {
      runThink(game.position, SearchMode::PLAY, currentSearchPlan().depthLimit, posted);
      posted = false;
      // A search that played nothing (no legal move, or stopped) ends the request, and so
      // does one whose move stays outside the game.
      if (!engineMovedSinceThinkStarted() || engine.playsIntoGame == 0) break;
      continue;
    }
    bool mayPonder = engine.ponderEnabled == 1 && !engine.uciMode &&
                     (engine.opponentSide == WHITE || engine.opponentSide == BLACK) &&
                     game.result == RESULT_IN_PROGRESS;
    if (!mayPonder || !ponder()) break;
  }
  holdGame(WAIT_FOREVER);
  if (engine.uciMode) answerUnansweredGo();
}

// A UCI "go ponder". A "ponderhit" that came after the search had ended by itself (at a
// mate or the depth limit) is answered with what that search found.
void ponderGameRequest() {
  runThink(game.position, SearchMode::PONDER, currentSearchPlan().depthLimit, true);
  holdGame(WAIT_FOREVER);
  int state = searchSignals.ponder.exchange(PONDER_NONE);
  if (state == PONDER_HIT && !engineMovedSinceThinkStarted() && searchSignals.stop != STOP_ABORT) answerUnansweredGo();
}

// The search thread. Between requests it holds the game while it marks itself idle, and
// requestSearch posts only while holding the game and finding the thread idle: a request
// is either taken up whole or refused, never half seen.
void searchThreadMain(void*) {
  onSearchThread = true;
  holdGame(WAIT_FOREVER);
  for (;;) {
    searchSignals.ponder = PONDER_NONE;
    setEvent(idleEvent);
    engine.activity = SearchActivity::IDLE;
    releaseGame();
    waitEvent(wakeEvent, WAIT_FOREVER);
    if (threadQuit.load()) return;
    holdGame(WAIT_FOREVER);
    answered = false;
    switch (engine.request.load()) {
      case EngineRequest::ANALYSE: runThink(game.position, SearchMode::ANALYSE, MAX_SEARCH_DEPTH, true); break;
      case EngineRequest::PONDER: ponderGameRequest(); break;
      case EngineRequest::PLAY: playRequest(); break;
    }
    holdGame(WAIT_FOREVER);
  }
}

// The opponent's move on the game position, which the caller holds.
int userMoveHeld(const MoveQuery& query) {
  Position& position = game.position;
  Position before = position;
  Move played = NO_MOVE;
  if (!applyCoordinateMove(position, query, played)) return 0;
  game.lastTradeCell = tradeCellOf(before, played);
  recordMove(before, played, query.promotion);
  game.result = RESULT_IN_PROGRESS;
  GameEnd end = gameOverTest(position);
  if (searchSignals.ponder == PONDER_ACTIVE) {
    // The guess was right when the game now stands exactly where the ponder search began.
    if (!end.over && positionsEqual(position, game.ponderPosition)) {
      ponderHitTiming();
      searchSignals.ponder = PONDER_HIT;
    } else {
      searchSignals.ponder = PONDER_MISS;
    }
  }
  if (end.over)
    sendGameEnd(end);
  else
    requestSearch(EngineRequest::PLAY);
  return 1;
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
  initEvent(idleEvent, true);
  initEvent(gameEvent, false);
  setEvent(gameEvent);
  threadQuit = 0;
  startJoinableThread(searchThreadHandle, searchThreadMain, nullptr);
}

void stopSearchThread() {
  stopSearch();
  threadQuit = 1;
  setEvent(wakeEvent);
  joinThread(searchThreadHandle);
  setSearchThreadCount(1);
}

void requestSearch(EngineRequest kind) {
  GameAccess access;
  if (searchSignals.ponder > PONDER_NONE || engine.activity != SearchActivity::IDLE) return;
  // The request is taken up here, on the input thread: from now on the thread counts as
  // busy, a stop applies to this search (the old one, if any, is forgotten) and a
  // "ponderhit" finds the ponder search it belongs to, however late the thread wakes.
  engine.request = kind;
  searchSignals.stop = STOP_NONE;
  engine.activity = kind == EngineRequest::PONDER ? SearchActivity::PONDERING : SearchActivity::THINKING;
  if (kind == EngineRequest::PONDER) game.ponderPosition = game.position;
  if (kind != EngineRequest::PLAY) searchSignals.ponder = PONDER_ACTIVE;
  resetEvent(idleEvent);
  setEvent(wakeEvent);
}

void stopSearch() {
  // The abort stands until the next request: a search that has not started yet sees it
  // as soon as it does. The caller never holds the game here (the thread may need it to
  // finish).
  searchSignals.stop = STOP_ABORT;
  waitEvent(idleEvent, WAIT_FOREVER);
}

void requestMoveNow() { searchSignals.stop = STOP_PLAY_NOW; }

void waitUntilIdle() { waitEvent(idleEvent, WAIT_FOREVER); }

bool searchActive() { return engine.activity != SearchActivity::IDLE; }

bool searchBeingStopped() { return searchSignals.stop.load() == STOP_ABORT; }

void startAnalysis() {
  stopSearch();
  allocateAnalysisTime();
  requestSearch(EngineRequest::ANALYSE);
}

void startGo(const SearchLimits& limits, bool claimFinishedGame) {
  if (limits.infinite) {
    engine.opponentSide = NEITHER_SIDE;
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
    engine.opponentSide = otherSide(game.position.sideToMove);
  }
  if (searchActive()) stopSearch();
  GameAccess access;
  applySearchLimits(limits);
  game.result = RESULT_IN_PROGRESS;
  if (claimFinishedGame && settleGameEnd(game.position)) return;
  requestSearch(limits.ponder ? EngineRequest::PONDER : EngineRequest::PLAY);
}

void playNeitherSide(bool stop) {
  engine.opponentSide = NEITHER_SIDE;
  if (stop) stopSearch();
}

void newGame() {
  // A search that is stopped here must not start again by itself.
  if (searchActive()) engine.opponentSide = NEITHER_SIDE;
  stopSearch();
  GameAccess access;
  setStartPosition(game.position);
  clearPosition(game.ponderPosition);
  game.start = game.position;
  clearGameRecord();
  game.result = RESULT_IN_PROGRESS;
  resetClock();
}

void newGameFromPosition(const Position& start) {
  newGame();
  GameAccess access;
  game.start = start;
  game.position = start;
}

bool newGameFromFen(const char* text, int length) {
  int files[3] = {queensideRookFile, kingFile, kingsideRookFile};
  queensideRookFile = kingFile = kingsideRookFile = -1;
  Position parsed;
  if (!parseFen(text, length, parsed)) {
    queensideRookFile = files[0];
    kingFile = files[1];
    kingsideRookFile = files[2];
    return false;
  }
  newGameFromPosition(parsed);
  deriveCastlingFiles(parsed);
  return true;
}

int playUserMove(const char* text, const SearchLimits& limits) {
  {
    GameAccess access;
    applySearchLimits(limits);
  }
  // A move for the side the engine is thinking for ends that search first.
  if (engine.activity == SearchActivity::THINKING) stopSearch();
  GameAccess access;
  game.result = RESULT_IN_PROGRESS;
  MoveQuery query;
  readMoveText(text, game.position, engine.chess960 != 0, query);
  // A pawn cannot become a king or stay a pawn.
  if (query.toFile == -1 || query.toRow == -1 || query.promotion == KING || query.promotion == PAWN) return 0;
  return userMoveHeld(query);
}

bool playGameMoveText(const char* text) {
  GameAccess access;
  Position before = game.position;
  Move played = NO_MOVE;
  int promotion = QUEEN;
  if (!playMoveText(text, game.position, engine.chess960 != 0, played, promotion)) return false;
  // A pass changes the turn but enters nothing in the record.
  if (played == PASS_MOVE) return true;
  game.lastTradeCell = tradeCellOf(before, played);
  recordMove(before, played, promotion);
  return true;
}

void takeBackMoves(int plies) {
  if (searchActive()) stopSearch();
  GameAccess access;
  replayGame(game.position, game.position.ply - plies);
}

bool hitPonderSearch() {
  // The thread ends a ponder search only while holding the game, so the state seen here
  // stands.
  GameAccess access;
  if (searchSignals.ponder != PONDER_ACTIVE) return false;
  ponderHitTiming();
  searchSignals.ponder = PONDER_HIT;
  return true;
}

const Position& thinkingRoot() { return reportRoot; }
void setThinkingRoot(const Position& root) { reportRoot = root; }

Move expectedReply() {
  GameAccess access;
  return expectedReplyIn(game.position);
}

Move expectedReplyIn(const Position& position) {
  HashEntry entry;
  Move move = NO_MOVE;
  if (lookupPonderEntry(position, entry)) move = entry.move;
  if (findLegalMove(position, move) == NO_MOVE) move = lastLine[0] >= 2 ? lastLine[2] : NO_MOVE;
  return findLegalMove(position, move);
}

EngineAnswer answerFor(const Position& position, Move played) {
  EngineAnswer answer;
  answer.position = position;
  answer.played = played;
  if (played != NO_MOVE) {
    answer.best = played;
    answer.ponder = expectedReplyIn(position);
    return answer;
  }
  // The move the last search found for position, if it is legal there; else its first
  // legal move; nothing when it has none.
  Move best = lastLine[0] >= 1 ? findLegalMove(position, lastLine[1]) : NO_MOVE;
  answer.best = best != NO_MOVE ? best : firstLegalMove(position);
  if (answer.best == NO_MOVE || lastLine[0] < 2 || !sameMove(lastLine[1], answer.best)) return answer;
  // The reply the last search expects after it, if it is legal.
  Position after = position;
  uint32_t cells, old;
  makeMove(answer.best, after, cells, old, promotionPiece(answer.best));
  answer.ponder = findLegalMove(after, lastLine[2]);
  return answer;
}

bool engineAcceptsDraw() { return gameDecisions.drawAcceptable == 1 && engine.drawOffersEnabled == 1; }

void recordGameResult(int result) {
  // The abort stands until the next request, so nothing searches (nor probes the book)
  // until the interface asks again.
  stopSearch();
  GameAccess access;
  game.result = result;
}

void endDeclaredGame(int result) {
  // A lost game: the engine forgets the book line that led into it, so that it does not
  // walk into the same loss again.
  bool lost = (result == RESULT_WHITE_WINS && engine.opponentSide == WHITE) ||
              (result == RESULT_BLACK_WINS && engine.opponentSide == BLACK);
  if (!lost || openingBook == nullptr) return;
  GameAccess access;
  static Position positions[LEARN_WALK_LIMIT];
  int count = game.position.ply < LEARN_WALK_LIMIT ? game.position.ply : LEARN_WALK_LIMIT;
  for (int i = 0; i < count; ++i) replayGame(positions[i], i + 1);
  learnFromLoss(*openingBook, result, positions, count, game.keys);
}
