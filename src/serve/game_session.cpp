#include "serve/game_session.h"

#include <cstdlib>

#include "control/events.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "platform/clock.h"
#include "search/scores.h"

namespace {

// Scores kept for the graph, at most (a long session forgets them all and starts again).
constexpr size_t MAX_SCORES = 20000;
// The changes undo can take back: the latest few, with so many moves in their trees at
// most.
constexpr size_t MAX_UNDO = 16;
constexpr size_t MAX_UNDO_NODES = 20000;

const char* sideName(int side) { return side == WHITE ? "White" : "Black"; }

// A line of the search in progress, read against the root the search started from.
void showSearchLine(GameSession& session, const SearchLine& line) {
  if (std::abs(line.score) >= NO_SCORE) return;  // a root without moves
  const EngineReports& reports = thinkingReports(session.engine);
  const Position& root = reports.root;
  LineView view;
  view.depth = line.depth;
  view.selDepth = line.selDepth;
  view.score = line.score;
  view.bound = line.bound;
  view.nodes = line.nodes;
  view.milliseconds = 10L * line.centiseconds;
  view.moves = lineMoves(root, line.moves, CastlingStyle{session.engine.options.chess960 != 0, reports.castling});
  int number = line.lineNumber > 0 ? line.lineNumber : 1;
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  if (number > MAX_LINES) return;
  // Within an iteration a move may rise to another line's place before that line is told
  // again: the two trade places, so that no move is shown in two lines (a place not shown
  // yet has nothing to trade, and the other line then leaves the list until it is told).
  for (int k = 0; k < page.lineCount; ++k) {
    LineView& other = page.lineViews[k];
    if (k == number - 1 || other.moves.empty() || view.moves.empty() || other.moves[0].uci != view.moves[0].uci)
      continue;
    if (number - 1 < page.lineCount) {
      other = page.lineViews[number - 1];
    } else {
      for (int later = k; later + 1 < page.lineCount; ++later) page.lineViews[later] = page.lineViews[later + 1];
      --page.lineCount;
      if (number - 1 > page.lineCount) number = page.lineCount + 1;
    }
    break;
  }
  page.lineViews[number - 1] = view;
  // Lines come as they change, also within an iteration: the others shown stay until
  // their own new report (clearLines starts the list again for a new position).
  if (number > page.lineCount) page.lineCount = number;
  if (number == 1 && line.bound == ScoreBound::EXACT) noteScore(page, root, line.score, true);
  markChanged(session);
}

// The engine has played its move: its clock stops and the player's starts; it may have
// resigned or offered a draw with it.
void showEngineMove(GameSession& session, const EngineAnswer& answer) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  if (answer.played != NO_MOVE && page.playing && !page.over) {
    long now = clockMs();
    int engine = engineSide(page);
    if (endTurn(page.clocks, engine, now))
      startTurn(page.clocks, page.playerSide, now);
    else
      loseOnTime(session, engine, now);
    if (answer.decision == GameDecision::RESIGN && !page.over)
      endGame(session, engine == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS,
              std::string(sideName(engine)) + " (Korvane) resigns", "normal", now);
    if (answer.decision == GameDecision::OFFER_DRAW) page.engineOffersDraw = true;
    noteScore(page, answer.position, answer.score, false);
  }
  session.gameChanged = true;
  markChanged(session);
}

// The session's sink: on the search thread, or on the thread that called the engine.
void sessionSink(void* context, const EngineEvent& event) {
  GameSession& session = *static_cast<GameSession*>(context);
  switch (event.kind) {
    case EngineEventKind::SEARCH_LINE: showSearchLine(session, event.line); return;
    case EngineEventKind::ENGINE_MOVE: showEngineMove(session, event.answer); return;
    case EngineEventKind::GAME_END:
    case EngineEventKind::CURRENT_MOVE:
      // The end is judged again when the watcher reads the game.
      session.gameChanged = true;
      return;
    case EngineEventKind::SEARCH_PROGRESS: {
      // Where a long iteration stands, so that the page never looks stuck.
      std::lock_guard<std::mutex> hold(session.stateLock);
      session.page.progress = event.progress;
      session.page.progressNodesPerSecond = event.nodesPerSecond;
      session.page.hasProgress = true;
      markChanged(session);
      return;
    }
  }
}

}  // namespace

void startGameSession(GameSession& session) {
  Engine& engine = session.engine;
  engine.sink = EngineSink{sessionSink, &session};
  startEngine(engine);
  prepareNewGame(engine);
  engine.behaviour.answersEveryRequest = 1;
  // The page shows a line as soon as it changes and where a long iteration stands.
  engine.behaviour.reportsLiveLines = 1;
  engine.behaviour.playsIntoGame = 1;
  engine.behaviour.pondersAfterMove = 0;
  engine.opponentSide = NEITHER_SIDE;
  std::lock_guard<std::mutex> control(session.controlLock);
  refreshView(session);
}

void endGameSession(GameSession& session) {
  session.closed = true;
  playNeitherSide(session.engine, true);
  endEngine(session.engine);
  session.engine.sink = EngineSink{};
  std::lock_guard<std::mutex> hold(session.stateLock);
  markChanged(session);
}

void watchGameSession(GameSession& session) {
  // A review has the engine (and no game is played meanwhile).
  if (session.closed || session.reviewing) return;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    long now = clockMs();
    int side = page.playing && !page.over ? fallenFlag(page.clocks, now) : 0;
    if (side != 0) {
      loseOnTime(session, side, now);
      if (side == engineSide(page)) session.stopOwed = true;
    }
  }
  if (!session.stopOwed && !session.gameChanged) return;
  std::unique_lock<std::mutex> control(session.controlLock, std::try_to_lock);
  if (!control.owns_lock() || session.closed || session.reviewing) return;
  if (session.stopOwed.exchange(false)) playNeitherSide(session.engine, true);
  session.gameChanged = false;
  refreshView(session);
}

void refreshView(GameSession& session) {
  GameView view;
  CastlingStyle castling;
  {
    GameAccess access(session.engine);
    const Game& game = session.engine.game;
    castling = castlingStyle(session);
    view.start = game.start;
    view.fen = fullFen(game.position);
    view.startFen = fullFen(game.start);
    view.startKey = positionKey(game.start);
    view.sideToMove = game.position.sideToMove;
    view.startPly = game.start.ply;
    view.played = playedMoves(game, castling);
    view.unrecordedPlies = game.position.ply - game.start.ply - static_cast<int>(view.played.size());
    view.legal = legalMoveViews(game.position, castling);
    view.end = judgeGame(game, game.position);
    view.loneKing[WHITE] = game.position.whitePieceCount == 0 && game.position.whitePawnCount == 0;
    view.loneKing[BLACK] = game.position.blackPieceCount == 0 && game.position.blackPawnCount == 0;
  }
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  MoveTree& tree = page.tree;
  // A game that starts elsewhere than the tree (a new game, a position set up) starts a
  // tree of its own.
  if (tree.facts.empty() || tree.facts[0].key != view.startKey) {
    startTree(tree, view.start, 0, 1, castling);
    page.undo.clear();
    markTreeChanged(session);
  }
  int node = 0;
  for (const MoveName& move : view.played) {
    int next = childWithMove(tree, node, move.uci);
    if (next < 0) {
      next = addTreeMove(tree, node, move.move, move.promotion);
      if (next >= 0) markTreeChanged(session);
    }
    if (next < 0) break;  // a tree full to its bound: the node shown is the last it has
    node = next;
  }
  tree.current = node;
  page.view = std::move(view);
  const GameView& shown = page.view;
  if (page.playing && !page.over && shown.end.over) {
    std::string text = shown.end.mated ? std::string(sideName(shown.sideToMove == WHITE ? BLACK : WHITE)) + " mates"
                                       : std::string("Draw by ") + ruleReason(shown.end);
    endGame(session, shown.end.result, text, "normal", clockMs());
  }
  markChanged(session);
}

void followNode(GameSession& session, int node) {
  std::vector<std::string> played, path;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    const PageGame& page = session.page;
    for (const MoveName& move : page.view.played) played.push_back(move.uci);
    for (int at : treePath(page.tree, node)) path.push_back(page.tree.facts[static_cast<size_t>(at)].uci);
  }
  size_t common = 0;
  while (common < played.size() && common < path.size() && played[common] == path[common]) ++common;
  if (common == played.size() && common == path.size()) return;
  pauseAnalysis(session);
  if (played.size() > common) takeBackMoves(session.engine, static_cast<int>(played.size() - common));
  for (size_t i = common; i < path.size(); ++i) playGameMoveText(session.engine, path[i].c_str());
  clearLines(session);
  resumeAnalysis(session);
  refreshView(session);
}

void clearLines(GameSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  session.page.lineCount = 0;
  session.page.hasProgress = false;
  markChanged(session);
}

bool analysing(GameSession& session) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  return session.page.analysing;
}

void pauseAnalysis(GameSession& session) {
  if (analysing(session)) playNeitherSide(session.engine, true);
}

void resumeAnalysis(GameSession& session) {
  if (analysing(session)) startAnalysis(session.engine);
}

CastlingStyle castlingStyle(const GameSession& session) {
  return CastlingStyle{session.engine.options.chess960 != 0, session.engine.game.castling};
}

void noteScore(PageGame& page, const Position& position, int score, bool overwrite) {
  if (page.scores.size() >= MAX_SCORES) page.scores.clear();
  auto [at, added] = page.scores.emplace(positionKey(position), score);
  if (!added && overwrite) at->second = score;
}

void markChanged(GameSession& session) { session.version.fetch_add(1); }

void markTreeChanged(GameSession& session) {
  ++session.page.treeVersion;
  markChanged(session);
}

void keepForUndo(PageGame& page) {
  page.undo.push_back(UndoPoint{page.tree, page.review});
  // The latest changes only, and fewer of them when the trees are long.
  size_t nodes = 0;
  for (const UndoPoint& kept : page.undo) nodes += kept.tree.game.nodes.size();
  while (page.undo.size() > MAX_UNDO || (page.undo.size() > 1 && nodes > MAX_UNDO_NODES)) {
    nodes -= page.undo.front().tree.game.nodes.size();
    page.undo.erase(page.undo.begin());
  }
}

int engineSide(const PageGame& page) { return page.playerSide == WHITE ? BLACK : WHITE; }

void endGame(GameSession& session, int result, const std::string& reason, const std::string& termination, long now) {
  PageGame& page = session.page;
  stopClocks(page.clocks, now);
  page.over = true;
  page.result = result;
  page.reason = reason;
  page.termination = termination;
  page.engineOffersDraw = false;
  markChanged(session);
}

void loseOnTime(GameSession& session, int side, long now) {
  PageGame& page = session.page;
  FlagResult flag = flagResult(side, page.view.loneKing[side == WHITE ? BLACK : WHITE]);
  flagFall(page.clocks, side);
  endGame(session, flag.result, flag.reason, "time forfeit", now);
}

const char* ruleReason(const GameEnd& end) {
  if (end.mated) return "checkmate";
  if (end.stalemated) return "stalemate";
  if (end.noMaterial) return "insufficient material";
  if (end.fiftyMoves) return "fifty-move rule";
  if (end.repeated) return "threefold repetition";
  return "";
}
