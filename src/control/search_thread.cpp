#include "control/search_thread.h"

#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "control/decisions.h"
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
#include "search/worker.h"

namespace {

// The search thread's hold on the game, taken and let go at the points of its loop (its
// functions may also nest a GameAccess inside it).
void holdGame(Engine& engine) {
  if (engine.searchThreadHoldsGame) return;
  engine.gameLock.lock();
  engine.searchThreadHoldsGame = true;
}

void releaseGame(Engine& engine) {
  if (!engine.searchThreadHoldsGame) return;
  engine.searchThreadHoldsGame = false;
  engine.gameLock.unlock();
}

bool engineMovedSinceThinkStarted(const Engine& engine) {
  return engine.engineMovesRecorded != engine.movesBeforeThink;
}

// Who made a move of the game: the engine's search thread, or the opponent or the front
// end (a move of a position command).
enum class Mover { ENGINE, OPPONENT };

// A move of the game played on position: recorded in the game (unless the ponder search
// keeps the opponent's position in the history already) and, when it came through the
// move reader, noted as the last trade.
void recordMove(Engine& engine, Mover mover, const Position& before, Move move, int promotion) {
  Game& game = engine.game;
  if (mover == Mover::ENGINE) {
    engine.lastEngineMove = move;
    int to = moveTo(move);
    bool lastRank = (to >= A8 && to <= H8) || (to >= A1 && to <= H1);
    bool promotes = move != PASS_MOVE && !isCastling(move) && (before.board[moveFrom(move)] & 7) == PAWN && lastRank;
    engine.lastEnginePromotion = promotes ? promotion : 0;
    engine.engineMovesRecorded = engine.engineMovesRecorded + 1;
    // A move the engine plays outside the game is not recorded; the position it moved
    // from still goes into the repetition history, so that the end of the game it
    // reaches is judged as it would be in the game.
    if (engine.behaviour.playsIntoGame == 0) {
      recordRepetitionKey(game, before);
      return;
    }
  }
  // While the engine ponders its own guess, its search reads the repetition history below
  // its root; the position the opponent moves from was entered there when the ponder
  // began.
  bool keptByPonder =
      mover == Mover::OPPONENT && engine.ponderingOwnGuess && engine.search.signals.ponder == PONDER_ACTIVE;
  recordGameMove(game, before, move, promotion, !keptByPonder);
}

// Plays move on position through the move reader, as the opponent's moves come; record
// appends it to the game as the engine's. False when it is not legal there.
bool playMove(Engine& engine, Position& position, Move move, bool record) {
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
  // The last trade of the game (also of a ponder copy, whose search starts from it), but
  // not of a move the engine plays outside the game.
  if (engine.behaviour.playsIntoGame != 0) engine.game.lastTradeCell = tradeCellOf(before, played);
  if (record) recordMove(engine, Mover::ENGINE, before, played, query.promotion);
  return true;
}

// The strength limit as the options set it: off from the strongest Elo the machine offers,
// and for an analysis, which is never limited: the limit is on the engine's own moves in a
// game (a ponder search keeps it, as its move may be played).
StrengthLimit limitInForce(const Engine& engine, SearchMode mode) {
  const EngineOptions& options = engine.options;
  bool limited = options.limitStrength != 0 && options.elo < measuredMaxElo() && mode != SearchMode::ANALYSE;
  return StrengthLimit{limited, options.elo, options.nodesPerMove};
}

bool engineToMove(const Engine& engine) {
  int opponent = engine.opponentSide;
  const Game& game = engine.game;
  return opponent != NEITHER_SIDE && opponent != game.position.sideToMove && game.result == RESULT_IN_PROGRESS;
}

// The request for a search of root: the game's history below it, the limits in force,
// the options.
void buildRequest(Engine& engine, const Position& root, SearchMode mode, int maxDepth) {
  SearchRequest& request = engine.request;
  const Game& game = engine.game;
  request.mode = mode;
  request.root = root;
  copyGameHistory(root, game.keys, request.history);
  const SearchPlan plan = currentSearchPlan(engine);
  request.nodeLimit = plan.nodeLimit > 0 ? plan.nodeLimit : 0;
  request.mateMoves = plan.mateMoves;
  request.rootMoveCount = plan.rootMoveCount;
  std::memcpy(request.rootMoves, plan.rootMoves, sizeof(request.rootMoves));
  // Values the search could not use are clamped here: no more lines than the root has
  // legal moves (at least one), a depth within what the search runs.
  LegalMoveList legal;
  listLegalMoves(root, legal, false);
  int lines = engine.options.multiPv;
  request.multiPv = lines > legal.count ? (legal.count > 0 ? legal.count : 1) : lines < 1 ? 1 : lines;
  request.maxDepth = maxDepth < 1 ? 1 : maxDepth > MAX_SEARCH_DEPTH ? MAX_SEARCH_DEPTH : maxDepth;
  request.threads = engine.options.threads;
  request.chess960 = engine.options.chess960 != 0;
  request.eval.chess960 = request.chess960;
  request.strength = limitInForce(engine, mode);
  // A limited search spends at most its work a move, whatever the limits allow.
  long work = request.strength.nodesPerMove;
  if (request.strength.limited && (request.nodeLimit == 0 || request.nodeLimit > work)) request.nodeLimit = work;
  Position standard;
  setStartPosition(standard);
  request.standardStart = positionsEqual(game.start, standard);
  request.lastTradeCell = game.lastTradeCell;
  request.reports = true;
  request.liveLines = engine.behaviour.reportsLiveLines != 0;
}

// A move from the book for root when the search is to play its move: recorded and made,
// and reported as a line of depth 0 (its value ten times over as its score).
bool playBookMove(Engine& engine, Position& root, SearchResult& result) {
  // Nor when the interface named the root moves to search.
  if (openingBook == nullptr || root.ply >= BOOK_PLY_LIMIT || currentSearchPlan(engine).rootMoveCount != 0)
    return false;
  long start = clockMs();
  Move move = NO_MOVE;
  int value = pickBookMove(*openingBook, &engine.bookMemory, root, engine.game.keys, move);
  if (value == BOOK_EMPTY) return false;
  result = SearchResult{};
  result.bestMove = move;
  result.score = 10 * value;
  result.drawScore = engine.search.main->drawScore;
  result.line[0] = 1;
  result.line[1] = move;
  Position before = root;
  uint32_t changed, old;
  makeMove(move, root, changed, old, QUEEN);
  recordMove(engine, Mover::ENGINE, before, move, QUEEN);
  SearchLine line;
  line.score = result.score;
  line.centiseconds = static_cast<int>((clockMs() - start) / 10);
  line.hashfull = hashFullPerMille(engine.search.table);
  line.rootSide = before.sideToMove;
  line.drawScore = result.drawScore;
  std::memcpy(line.moves, result.line, sizeof(line.moves));
  relayLine(engine, line);
  return true;
}

// A searched move is played on root and recorded when the search is to play it and it
// is neither missing nor a mate already on the board.
void playSearchedMove(Engine& engine, Position& root, const SearchResult& result, SearchMode mode) {
  Move move = result.bestMove;
  if (move == NO_MOVE || mode == SearchMode::ANALYSE || std::abs(result.score) >= MATE_SCORE - 1) return;
  int promotion = promotionPiece(move);
  Position before = root;
  uint32_t changed, old;
  makeMove(move, root, changed, old, promotion);
  recordMove(engine, Mover::ENGINE, before, move, promotion);
  engine.game.result = RESULT_IN_PROGRESS;
}

// The engine's answer once its search is to play: a search that played nothing still
// answers with a legal move (the one it chose when it has one, else the first legal move,
// for a search stopped before any was found); then the decisions and the game's end.
void answerSearch(Engine& engine, Position& root, const SearchResult& result) {
  if (!engineMovedSinceThinkStarted(engine)) {
    Move fallback = findLegalMove(root, result.bestMove);
    if (fallback == NO_MOVE) fallback = firstLegalMove(root);
    if (fallback != NO_MOVE) playMove(engine, root, fallback, true);
  }
  bool moved = engineMovedSinceThinkStarted(engine);
  EngineEvent event{EngineEventKind::ENGINE_MOVE, {}, {}};
  event.answer = answerFor(engine, root, moved ? engine.lastEngineMove : NO_MOVE);
  event.answer.promotion = moved ? engine.lastEnginePromotion : 0;
  event.answer.score = result.score;
  // The engine's side is the one that was to move at the root.
  if (engine.game.result == RESULT_IN_PROGRESS)
    event.answer.decision =
        decideAfterMove(engine, engine.reports.root.sideToMove, result.score, result.drawScore, root);
  sendEvent(engine, event);
  engine.answered = true;
  settleGameEnd(engine, root);
}

// Runs one search on gameRoot (the game position or a ponder copy); the game is held on
// entry and may or may not be on return. A search the thread starts by itself (pondering
// after its move, the next search after a ponder hit or miss) forgets a "move now" that
// was meant for the search before it; an abort always stands until the front end posts a
// new request. When the engine's moves are not played into the game, the search plays
// its move on a copy of its root.
void runThink(Engine& engine, Position& gameRoot, SearchMode mode, int maxDepth, bool posted) {
  holdGame(engine);
  Position outsideGame;
  if (engine.behaviour.playsIntoGame == 0) outsideGame = gameRoot;
  Position& root = engine.behaviour.playsIntoGame == 0 ? outsideGame : gameRoot;
  SearchSignals& signals = engine.search.signals;
  applyPendingTableChanges(engine);
  if (!posted) {
    int moveNow = STOP_PLAY_NOW;
    signals.stop.compare_exchange_strong(moveNow, STOP_NONE);
  }
  engine.reports.root = root;
  engine.reports.castling = engine.game.castling;
  engine.reports.bestLine = SearchLine{};
  setRunningStrength(engine, limitInForce(engine, mode));
  engine.movesBeforeThink = engine.engineMovesRecorded;
  bool playing = mode == SearchMode::PLAY || (mode == SearchMode::PONDER && signals.ponder == PONDER_HIT);
  // Only a search that will play its move asks the book: a ponder search that has not
  // been hit searches instead.
  SearchResult result;
  if (!(playing && engine.options.ownBook && playBookMove(engine, root, result))) {
    buildRequest(engine, root, mode, maxDepth);
    // The search runs on the request's copy: the game is free meanwhile.
    releaseGame(engine);
    result = think(engine.search, engine.request);
    std::memcpy(engine.reports.lastLine, result.line, sizeof(engine.reports.lastLine));
    if (result.aborted) return;
    // Decided once, after the search: a ponder hit arriving later must not find the move
    // unplayed but announced.
    playing = mode == SearchMode::PLAY || (mode == SearchMode::PONDER && signals.ponder == PONDER_HIT);
    if (!playing) return;
    // A limited search that did its work early waits for the rest of the move's share of
    // the time, before it holds the game again.
    paceLimitedSearch(engine);
    holdGame(engine);
    relayLine(engine, resultLine(engine.search, result));
    playSearchedMove(engine, root, result, mode);
  } else {
    std::memcpy(engine.reports.lastLine, result.line, sizeof(engine.reports.lastLine));
  }
  answerSearch(engine, root, result);
}

// Pondering after its own move: the engine searches the position after the reply it
// expects, until the opponent's move shows whether it guessed right. True after a hit or
// a miss: the game has moved on and the engine is to move (or, after a hit that the
// search answered, to ponder again). False when there was nothing to ponder or the ponder
// search ended for another reason.
bool ponder(Engine& engine) {
  holdGame(engine);
  Game& game = engine.game;
  SearchSignals& signals = engine.search.signals;
  Position copy = game.position;
  Move reply = expectedReply(engine);
  if (reply == NO_MOVE || !playMove(engine, copy, reply, false)) return false;
  // The opponent moves from the game position: its key goes into the repetition history
  // now, before the search reads that history.
  recordRepetitionKey(game, game.position);
  signals.ponder = PONDER_ACTIVE;
  game.ponderPosition = copy;
  engine.activity = SearchActivity::PONDERING;
  engine.ponderingOwnGuess = true;
  runThink(engine, copy, SearchMode::PONDER, currentSearchPlan(engine).depthLimit, false);
  holdGame(engine);
  engine.ponderingOwnGuess = false;
  // A reply that was announced belongs to the game, whatever stopped the search.
  if (engineMovedSinceThinkStarted(engine)) game.position = copy;
  // The opponent's move sets a hit or a miss while holding the game, as this does: the
  // two cannot cross.
  int state = signals.ponder.exchange(PONDER_NONE);
  engine.activity = SearchActivity::THINKING;
  clearPosition(game.ponderPosition);
  return (state == PONDER_HIT || state == PONDER_MISS) && signals.stop != STOP_ABORT;
}

// A request that must be answered is, also when no search could run or none played.
void answerUnansweredRequest(Engine& engine) {
  if (engine.answered) return;
  EngineEvent event{EngineEventKind::ENGINE_MOVE, {}, {}};
  event.answer = answerFor(engine, engine.game.position, NO_MOVE);
  sendEvent(engine, event);
  engine.answered = true;
}

void playRequest(Engine& engine) {
  bool posted = true;
  Game& game = engine.game;
  for (;;) {
    holdGame(engine);
    if (engine.search.signals.stop == STOP_ABORT) break;
    if (engineToMove(engine)) {
      runThink(engine, game.position, SearchMode::PLAY, currentSearchPlan(engine).depthLimit, posted);
      posted = false;
      // A search that played nothing (no legal move, or stopped) ends the request, and so
      // does one whose move stays outside the game.
      if (!engineMovedSinceThinkStarted(engine) || engine.behaviour.playsIntoGame == 0) break;
      continue;
    }
    bool mayPonder = engine.behaviour.pondersAfterMove == 1 &&
                     (engine.opponentSide == WHITE || engine.opponentSide == BLACK) &&
                     game.result == RESULT_IN_PROGRESS;
    if (!mayPonder || !ponder(engine)) break;
  }
  holdGame(engine);
  if (engine.behaviour.answersEveryRequest) answerUnansweredRequest(engine);
}

// A UCI "go ponder". A "ponderhit" that came after the search had ended by itself (at a
// mate or the depth limit) is answered with what that search found.
void ponderGameRequest(Engine& engine) {
  runThink(engine, engine.game.position, SearchMode::PONDER, currentSearchPlan(engine).depthLimit, true);
  holdGame(engine);
  int state = engine.search.signals.ponder.exchange(PONDER_NONE);
  if (state == PONDER_HIT && !engineMovedSinceThinkStarted(engine) && engine.search.signals.stop != STOP_ABORT)
    answerUnansweredRequest(engine);
}

// The search thread. Between requests it holds the game while it marks itself idle, and
// requestSearch posts only while holding the game and finding the thread idle: a request
// is either taken up whole or refused, never half seen.
void searchThreadMain(void* argument) {
  Engine& engine = *static_cast<Engine*>(argument);
  holdGame(engine);
  for (;;) {
    engine.search.signals.ponder = PONDER_NONE;
    setEvent(engine.idle);
    engine.activity = SearchActivity::IDLE;
    releaseGame(engine);
    waitEvent(engine.wake, WAIT_FOREVER);
    if (engine.threadQuit.load()) return;
    holdGame(engine);
    engine.answered = false;
    switch (engine.requested.load()) {
      case EngineRequest::ANALYSE:
        runThink(engine, engine.game.position, SearchMode::ANALYSE, MAX_SEARCH_DEPTH, true);
        break;
      case EngineRequest::PONDER: ponderGameRequest(engine); break;
      case EngineRequest::PLAY: playRequest(engine); break;
    }
    holdGame(engine);
  }
}

// The opponent's move on the game position, which the caller holds.
int userMoveHeld(Engine& engine, const MoveQuery& query) {
  Game& game = engine.game;
  SearchSignals& signals = engine.search.signals;
  Position& position = game.position;
  Position before = position;
  Move played = NO_MOVE;
  if (!applyCoordinateMove(position, query, played)) return 0;
  game.lastTradeCell = tradeCellOf(before, played);
  recordMove(engine, Mover::OPPONENT, before, played, query.promotion);
  game.result = RESULT_IN_PROGRESS;
  GameEnd end = gameOverTest(game, position);
  if (signals.ponder == PONDER_ACTIVE) {
    // The guess was right when the game now stands exactly where the ponder search began.
    if (!end.over && positionsEqual(position, game.ponderPosition)) {
      ponderHitTiming(engine);
      signals.ponder = PONDER_HIT;
    } else {
      signals.ponder = PONDER_MISS;
    }
  }
  if (end.over)
    sendGameEnd(engine, end);
  else
    requestSearch(engine, EngineRequest::PLAY);
  return 1;
}

}  // namespace

void startSearchThread(Engine& engine) {
  initEvent(engine.wake, false);
  initEvent(engine.idle, true);
  engine.threadQuit = 0;
  startJoinableThread(engine.thread, searchThreadMain, &engine);
}

void stopSearchThread(Engine& engine) {
  stopSearch(engine);
  engine.threadQuit = 1;
  setEvent(engine.wake);
  joinThread(engine.thread);
  setSearchThreadCount(engine.search, 1);
}

void requestSearch(Engine& engine, EngineRequest kind) {
  GameAccess access(engine);
  SearchSignals& signals = engine.search.signals;
  if (signals.ponder > PONDER_NONE || engine.activity != SearchActivity::IDLE) return;
  // The request is taken up here, on the front end's thread: from now on the thread
  // counts as busy, a stop applies to this search (the old one, if any, is forgotten) and
  // a "ponderhit" finds the ponder search it belongs to, however late the thread wakes.
  engine.requested = kind;
  signals.stop = STOP_NONE;
  engine.activity = kind == EngineRequest::PONDER ? SearchActivity::PONDERING : SearchActivity::THINKING;
  if (kind == EngineRequest::PONDER) engine.game.ponderPosition = engine.game.position;
  if (kind != EngineRequest::PLAY) signals.ponder = PONDER_ACTIVE;
  resetEvent(engine.idle);
  setEvent(engine.wake);
}

void stopSearch(Engine& engine) {
  // The abort stands until the next request: a search that has not started yet sees it
  // as soon as it does. The caller never holds the game here (the thread may need it to
  // finish).
  engine.search.signals.stop = STOP_ABORT;
  waitEvent(engine.idle, WAIT_FOREVER);
}

void requestMoveNow(Engine& engine) { engine.search.signals.stop = STOP_PLAY_NOW; }

void waitUntilIdle(Engine& engine) { waitEvent(engine.idle, WAIT_FOREVER); }

bool searchActive(const Engine& engine) { return engine.activity != SearchActivity::IDLE; }

bool searchBeingStopped(const Engine& engine) { return engine.search.signals.stop.load() == STOP_ABORT; }

void startAnalysis(Engine& engine) {
  stopSearch(engine);
  allocateAnalysisTime(engine);
  requestSearch(engine, EngineRequest::ANALYSE);
}

void startGo(Engine& engine, const SearchLimits& limits, bool claimFinishedGame) {
  if (limits.infinite) {
    engine.opponentSide = NEITHER_SIDE;
    stopSearch(engine);
    {
      GameAccess access(engine);
      applyAnalysisLimits(engine, limits);
    }
    startAnalysis(engine);
    return;
  }
  // The engine plays the side to move; a search still running ends first, and must not
  // start again by itself meanwhile.
  {
    GameAccess access(engine);
    engine.opponentSide = otherSide(engine.game.position.sideToMove);
  }
  if (searchActive(engine)) stopSearch(engine);
  GameAccess access(engine);
  applySearchLimits(engine, limits);
  engine.game.result = RESULT_IN_PROGRESS;
  if (claimFinishedGame && settleGameEnd(engine, engine.game.position)) return;
  requestSearch(engine, limits.ponder ? EngineRequest::PONDER : EngineRequest::PLAY);
}

void playNeitherSide(Engine& engine, bool stop) {
  engine.opponentSide = NEITHER_SIDE;
  if (stop) stopSearch(engine);
}

void answerNow(Engine& engine) {
  GameAccess access(engine);
  EngineEvent event{EngineEventKind::ENGINE_MOVE, {}, {}};
  event.answer = answerFor(engine, engine.game.position, NO_MOVE);
  sendEvent(engine, event);
}

void newGame(Engine& engine) {
  // A search that is stopped here must not start again by itself.
  if (searchActive(engine)) engine.opponentSide = NEITHER_SIDE;
  stopSearch(engine);
  GameAccess access(engine);
  Game& game = engine.game;
  setStartPosition(game.position);
  clearPosition(game.ponderPosition);
  game.start = game.position;
  game.castling = STANDARD_CASTLING_FILES;
  clearGameRecord(game);
  game.result = RESULT_IN_PROGRESS;
  resetClock(game);
}

void newGameFromPosition(Engine& engine, const Position& start, const CastlingFiles& files) {
  newGame(engine);
  GameAccess access(engine);
  Game& game = engine.game;
  game.start = start;
  game.position = start;
  game.castling = files;
  deriveCastlingFiles(start, game.castling);
}

bool newGameFromFen(Engine& engine, const char* text, int length) {
  Position parsed;
  CastlingFiles files;
  if (!parseFen(text, length, parsed, &files)) return false;
  newGameFromPosition(engine, parsed, files);
  return true;
}

void forgetCastlingFiles(Engine& engine) {
  GameAccess access(engine);
  engine.game.castling = CastlingFiles{};
}

int playUserMove(Engine& engine, const char* text, const SearchLimits& limits) {
  {
    GameAccess access(engine);
    applySearchLimits(engine, limits);
  }
  // A move for the side the engine is thinking for ends that search first.
  if (engine.activity == SearchActivity::THINKING) stopSearch(engine);
  GameAccess access(engine);
  Game& game = engine.game;
  game.result = RESULT_IN_PROGRESS;
  MoveQuery query;
  readMoveText(text, game.position, engine.options.chess960 != 0, query);
  // A pawn cannot become a king or stay a pawn.
  if (query.toFile == -1 || query.toRow == -1 || query.promotion == KING || query.promotion == PAWN) return 0;
  return userMoveHeld(engine, query);
}

bool playGameMoveText(Engine& engine, const char* text) {
  GameAccess access(engine);
  Game& game = engine.game;
  Position before = game.position;
  Move played = NO_MOVE;
  int promotion = QUEEN;
  if (!playMoveText(text, game.position, engine.options.chess960 != 0, played, promotion)) return false;
  // A pass changes the turn but enters nothing in the record.
  if (played == PASS_MOVE) return true;
  game.lastTradeCell = tradeCellOf(before, played);
  recordMove(engine, Mover::OPPONENT, before, played, promotion);
  return true;
}

void takeBackMoves(Engine& engine, int plies) {
  if (searchActive(engine)) stopSearch(engine);
  GameAccess access(engine);
  Game& game = engine.game;
  replayGame(game, game.position, game.position.ply - plies);
}

bool hitPonderSearch(Engine& engine) {
  // The thread ends a ponder search only while holding the game, so the state seen here
  // stands.
  GameAccess access(engine);
  SearchSignals& signals = engine.search.signals;
  if (signals.ponder != PONDER_ACTIVE) return false;
  ponderHitTiming(engine);
  signals.ponder = PONDER_HIT;
  return true;
}

const EngineReports& thinkingReports(const Engine& engine) { return engine.reports; }

Move expectedReply(Engine& engine) {
  GameAccess access(engine);
  return expectedReplyIn(engine, engine.game.position);
}

Move expectedReplyIn(Engine& engine, const Position& position) {
  const int32_t* lastLine = engine.reports.lastLine;
  HashEntry entry;
  Move move = NO_MOVE;
  if (lookupPonderEntry(engine.search.table, position, entry)) move = entry.move;
  if (findLegalMove(position, move) == NO_MOVE) move = lastLine[0] >= 2 ? lastLine[2] : NO_MOVE;
  return findLegalMove(position, move);
}

EngineAnswer answerFor(Engine& engine, const Position& position, Move played) {
  const int32_t* lastLine = engine.reports.lastLine;
  EngineAnswer answer;
  answer.position = position;
  answer.played = played;
  if (played != NO_MOVE) {
    answer.best = played;
    answer.ponder = expectedReplyIn(engine, position);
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

bool engineAcceptsDraw(const Engine& engine) {
  return engine.decisions.drawAcceptable == 1 && engine.behaviour.drawOffersEnabled == 1;
}

void recordGameResult(Engine& engine, int result) {
  // The abort stands until the next request, so nothing searches (nor probes the book)
  // until the interface asks again.
  stopSearch(engine);
  GameAccess access(engine);
  engine.game.result = result;
}

void endDeclaredGame(Engine& engine, int result) {
  // A lost game: the engine forgets the book line that led into it, so that it does not
  // walk into the same loss again.
  bool lost = (result == RESULT_WHITE_WINS && engine.opponentSide == WHITE) ||
              (result == RESULT_BLACK_WINS && engine.opponentSide == BLACK);
  if (!lost || openingBook == nullptr) return;
  GameAccess access(engine);
  const Game& game = engine.game;
  Position positions[LEARN_WALK_LIMIT];
  int count = game.position.ply < LEARN_WALK_LIMIT ? game.position.ply : LEARN_WALK_LIMIT;
  for (int i = 0; i < count; ++i) replayGame(game, positions[i], i + 1);
  learnFromLoss(*openingBook, engine.bookMemory, result, positions, count, game.keys);
}

int settleGameEnd(Engine& engine, const Position& position) {
  GameEnd end = gameOverTest(engine.game, position);
  if (end.over) sendGameEnd(engine, end);
  return end.over ? 1 : 0;
}
