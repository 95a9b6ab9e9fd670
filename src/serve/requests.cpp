#include "serve/requests.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "control/engine.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "movegen/fen.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "platform/clock.h"
#include "serve/game_review.h"
#include "serve/game_session.h"

using nlohmann::json;

namespace {

// A FEN of the board alone ("the pieces' field") is a position with White to move and
// the castling rights that the kings and rooks standing on their first squares allow.
void completeBoardOnlyFen(std::string& fen) {
  size_t begin = fen.find_first_not_of(' ');
  if (begin == std::string::npos || fen.find(' ', begin) != std::string::npos) return;
  fen = fen.substr(begin);
  // The piece on each square of the first and the last rank, as the field writes them.
  auto rankText = [](const std::string& rank) {
    std::string squares;
    for (char c : rank)
      squares += c >= '1' && c <= '8' ? std::string(static_cast<size_t>(c - '0'), '.') : std::string(1, c);
    return squares;
  };
  size_t firstSlash = fen.find('/'), lastSlash = fen.rfind('/');
  std::string eighth = firstSlash == std::string::npos ? "" : rankText(fen.substr(0, firstSlash));
  std::string first = lastSlash == std::string::npos ? "" : rankText(fen.substr(lastSlash + 1));
  std::string rights;
  auto at = [](const std::string& rank, size_t file) { return file < rank.size() ? rank[file] : ' '; };
  if (at(first, 4) == 'K' && at(first, 7) == 'R') rights += 'K';
  if (at(first, 4) == 'K' && at(first, 0) == 'R') rights += 'Q';
  if (at(eighth, 4) == 'k' && at(eighth, 7) == 'r') rights += 'k';
  if (at(eighth, 4) == 'k' && at(eighth, 0) == 'r') rights += 'q';
  fen += " w " + (rights.empty() ? std::string("-") : rights) + " - 0 1";
}

// Reads a FEN the page sent (a board alone completed first); false with the reason, in
// words for the person who typed it, in error.
bool readPageFen(std::string& fen, Position& position, FenReading& reading, std::string& error) {
  if (fen.size() > MAX_FEN_LENGTH) {
    error = "not a legal position: that FEN is too long to be one";
    return false;
  }
  completeBoardOnlyFen(fen);
  if (readFen(fen.c_str(), static_cast<int>(fen.size()), position, reading)) return true;
  error = "not a legal position: " + std::string(reading.problem[0] != '\0' ? reading.problem : fen.c_str());
  return false;
}

// The tree of a game set up from a FEN starts with the FEN's two counters, so that its
// moves are numbered from there and its FENs count on from them.
void startTreeFromFen(GameSession& session, const Position& start, const FenReading& reading) {
  CastlingStyle castling;
  {
    GameAccess access(session.engine);
    castling = castlingStyle(session);
  }
  std::lock_guard<std::mutex> hold(session.stateLock);
  startTree(session.page.tree, start, reading.halfmoveClock, reading.fullmoveNumber, castling);
}

// What the page may ask for.
constexpr int MIN_LINES = 1;
constexpr int MAX_MINUTES = 180, MAX_INCREMENT = 60, MAX_SECONDS_PER_MOVE = 120;
// A game in seconds, for bullet: from 15 s to just under a minute (longer ones are minutes).
constexpr int MIN_GAME_SECONDS = 15, MAX_GAME_SECONDS = 59;
// How long a request waits for the engine while another request of its game has it.
constexpr int REQUEST_WAIT_SECONDS = 5;

// The handlers run with the session's controlLock held, and take stateLock only around
// the page's record, never while calling into the engine.

void setOption(GameSession& session, const char* name, const std::string& value) {
  ::setOption(session.engine, name, value.c_str());
}

// The moves played one after another from position, each legal where it stands; false
// with the first that is not.
bool checkMoves(GameSession& session, Position position, const std::vector<std::string>& moves, std::string& error) {
  for (const std::string& text : moves) {
    const std::vector<LegalMoveView> legal = legalMoveViews(position, castlingStyle(session));
    auto found = std::find_if(legal.begin(), legal.end(), [&](const LegalMoveView& m) { return m.name.uci == text; });
    if (found == legal.end()) {
      error = "illegal move: " + text;
      return false;
    }
    uint32_t changedCells, old;
    makeMove(found->move, position, changedCells, old, found->promotionPiece);
  }
  return true;
}

SessionReply newGameRequest(GameSession& session, const json& body) {
  std::string error;
  int minutes = 5, increment = 0, secondsPerMove = 0, elo = 0, gameSeconds = 0;
  bool chess960 = false;
  // A colour given as anything but text is refused like a wrong word (reading it as text
  // would throw).
  if (body.contains("color") && !body["color"].is_string()) return refuse(400, "color must be \"white\" or \"black\"");
  const std::string colour = body.value("color", std::string("white"));
  if (colour != "white" && colour != "black") return refuse(400, "color must be \"white\" or \"black\"");
  if (!readInt(body, "minutes", 1, MAX_MINUTES, minutes, error) ||
      !readInt(body, "increment", 0, MAX_INCREMENT, increment, error) ||
      !readInt(body, "secondsPerMove", 1, MAX_SECONDS_PER_MOVE, secondsPerMove, error) ||
      !readInt(body, "seconds", MIN_GAME_SECONDS, MAX_GAME_SECONDS, gameSeconds, error) ||
      !readInt(body, "elo", session.eloMinimum, session.eloMaximum, elo, error) ||
      !readFlag(body, "chess960", chess960, error))
    return refuse(400, error);
  // At a limited strength the engine replies at its natural pace (it takes the time a
  // player of that strength would) or quickly (the same work, no waiting).
  if (body.contains("pace") && !body["pace"].is_string()) return refuse(400, "pace must be \"natural\" or \"quick\"");
  const std::string pace = body.value("pace", std::string("natural"));
  if (pace != "natural" && pace != "quick") return refuse(400, "pace must be \"natural\" or \"quick\"");
  // A game may start from a position of the player's choice.
  std::string fen;
  Position fenStart;
  FenReading fenReading;
  if (body.contains("fen")) {
    if (!body["fen"].is_string()) return refuse(400, "fen must be text");
    fen = body["fen"].get<std::string>();
    if (!readPageFen(fen, fenStart, fenReading, error)) return refuse(400, error);
  }

  Engine& engine = session.engine;
  prepareNewGame(engine);
  engine.behaviour.pondersAfterMove = 0;
  setOption(session, "UCI_Chess960", chess960 ? "true" : "false");
  setOption(session, "MultiPV", "1");
  setOption(session, "UCI_LimitStrength", elo > 0 ? "true" : "false");
  if (elo > 0) setOption(session, "UCI_Elo", std::to_string(elo));
  setOption(session, "LimitedQuickReplies", elo > 0 && pace == "quick" ? "true" : "false");
  if (!fen.empty()) {
    newGameFromFen(engine, fen.c_str(), static_cast<int>(fen.size()));
  } else if (chess960) {
    std::random_device seed;
    std::string start = chess960StartFen(static_cast<int>(seed() % 960));
    newGameFromFen(engine, start.c_str(), static_cast<int>(start.size()));
  }
  int player = colour == "white" ? WHITE : BLACK;
  engine.opponentSide = player;
  int toMove;
  {
    GameAccess access(engine);
    toMove = engine.game.position.sideToMove;
  }
  SearchLimits limits;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    page = PageGame{};
    page.playing = true;
    page.gameTags = true;
    page.playerSide = player;
    setTimeControl(page.clocks, minutes, increment, secondsPerMove, gameSeconds);
    if (secondsPerMove > 0) page.clocks.untimedSide = player;
    page.elo = elo;
    page.quickPace = elo > 0 && pace == "quick";
    page.chess960 = chess960;
    limits = engineLimits(page.clocks, engineSide(page));
    startTurn(page.clocks, toMove, clockMs());
  }
  if (!fen.empty()) startTreeFromFen(session, fenStart, fenReading);
  if (toMove != player) startGo(engine, limits, true);
  refreshView(session);
  return {200, ""};
}

SessionReply moveRequest(GameSession& session, const json& body) {
  std::vector<std::string> moves;
  std::string error;
  if (!readMoveList(body, moves, error)) return refuse(400, error);
  if (moves.empty()) return refuse(400, "no move given (\"move\": \"e2e4\")");
  bool playing;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    const PageGame& page = session.page;
    playing = page.playing;
    if (playing && page.over) return refuse(409, "the game is over: " + page.reason);
    if (playing && page.view.sideToMove != page.playerSide) return refuse(409, "it is the engine's move");
    if (playing && moves.size() > 1) return refuse(400, "one move at a time in a game");
  }
  Position position;
  {
    GameAccess access(session.engine);
    position = session.engine.game.position;
  }
  if (!checkMoves(session, position, moves, error)) return refuse(400, error);
  if (playing) {
    SearchLimits limits;
    {
      std::lock_guard<std::mutex> hold(session.stateLock);
      PageGame& page = session.page;
      long now = clockMs();
      if (!endTurn(page.clocks, page.playerSide, now)) {
        loseOnTime(session, page.playerSide, now);
        return refuse(409, "the game is over: " + page.reason);
      }
      startTurn(page.clocks, engineSide(page), now);
      page.engineOffersDraw = false;  // an offer stands until the player moves
      limits = engineLimits(page.clocks, engineSide(page));
    }
    clearLines(session);
    playUserMove(session.engine, moves[0].c_str(), limits);
  } else {
    // A move the tree lacks is a change that undo takes back; one the tree has only
    // steps along it.
    size_t nodes;
    {
      std::lock_guard<std::mutex> hold(session.stateLock);
      keepForUndo(session.page);
      nodes = session.page.tree.game.nodes.size();
    }
    pauseAnalysis(session);
    for (const std::string& move : moves) playGameMoveText(session.engine, move.c_str());
    clearLines(session);
    resumeAnalysis(session);
    refreshView(session);
    std::lock_guard<std::mutex> hold(session.stateLock);
    if (session.page.tree.game.nodes.size() == nodes) session.page.undo.pop_back();
    return {200, ""};
  }
  refreshView(session);
  return {200, ""};
}

SessionReply takeBackRequest(GameSession& session, const json&) {
  int plies = 1, player = WHITE;
  bool playing;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    const PageGame& page = session.page;
    playing = page.playing;
    int played = static_cast<int>(page.view.played.size());
    if (playing) {
      if (page.over) return refuse(409, "the game is over: " + page.reason);
      // Back to the player's turn before the player's last move.
      plies = page.view.sideToMove == page.playerSide ? 2 : 1;
    }
    player = page.playerSide;
    if (played < plies) return refuse(409, "there is no move of yours to take back");
  }
  if (playing) {
    playNeitherSide(session.engine, true);
    takeBackMoves(session.engine, plies);
    session.engine.opponentSide = player;
    refreshView(session);
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    long now = clockMs();
    stopClocks(page.clocks, now);
    page.engineOffersDraw = false;
    startTurn(page.clocks, page.playerSide, now);
    // A game keeps no side lines: the moves taken back leave it.
    auto after = [&page]() -> const std::vector<int>& {
      return page.tree.game.nodes[static_cast<size_t>(page.tree.current)].children;
    };
    while (!after().empty()) deleteMoves(page.tree, after().back());
    markTreeChanged(session);
  } else {
    pauseAnalysis(session);
    takeBackMoves(session.engine, 1);
    resumeAnalysis(session);
  }
  clearLines(session);
  refreshView(session);
  return {200, ""};
}

// The player offers a draw, or takes the engine's offer: the engine answers as it answers
// a WinBoard "draw".
SessionReply drawRequest(GameSession& session, const json&) {
  bool accepted;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    if (!session.page.playing || session.page.over) return refuse(409, "no game is in progress");
    accepted = session.page.engineOffersDraw;
  }
  accepted = accepted || engineAcceptsDraw(session.engine);
  if (accepted) {
    playNeitherSide(session.engine, true);
    std::lock_guard<std::mutex> hold(session.stateLock);
    endGame(session, RESULT_DRAW, "Draw by agreement", "normal", clockMs());
  }
  refreshView(session);
  return {200, jsonText(json{{"accepted", accepted}})};
}

SessionReply resignRequest(GameSession& session, const json&) {
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    if (!session.page.playing || session.page.over) return refuse(409, "no game is in progress");
  }
  playNeitherSide(session.engine, true);
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    int player = session.page.playerSide;
    endGame(session, player == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS,
            std::string(player == WHITE ? "White" : "Black") + " resigns", "normal", clockMs());
  }
  refreshView(session);
  return {200, ""};
}

// The page leaves the game for an analysis board (a new position, a loaded game, or
// analysis started during a game): the clocks stop.
void becomeAnalysisBoard(GameSession& session, bool chess960) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  if (page.playing) stopClocks(page.clocks, clockMs());
  page.playing = false;
  page.engineOffersDraw = false;
  page.chess960 = chess960;
  markChanged(session);
}

// A new analysis board at the FEN's position: the line of the old game goes.
void setUpBoard(GameSession& session, const std::string& fen, bool chess960) {
  pauseAnalysis(session);
  session.engine.opponentSide = NEITHER_SIDE;
  setOption(session, "UCI_Chess960", chess960 ? "true" : "false");
  setOption(session, "UCI_LimitStrength", "false");
  newGameFromFen(session.engine, fen.c_str(), static_cast<int>(fen.size()));
  becomeAnalysisBoard(session, chess960);
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  page.tree = MoveTree{};
  page.undo.clear();
  page.importedTags = false;
  page.gameTags = false;
  page.over = false;
  page.result = RESULT_IN_PROGRESS;
  page.reason.clear();
  page.elo = 0;
  page.review = PageReview{};
}

SessionReply positionRequest(GameSession& session, const json& body) {
  std::string fen = START_FEN;
  if (body.contains("fen")) {
    if (!body["fen"].is_string()) return refuse(400, "fen must be text");
    fen = body["fen"].get<std::string>();
  }
  bool chess960 = false;
  std::vector<std::string> moves;
  std::string error;
  if (!readFlag(body, "chess960", chess960, error)) return refuse(400, error);
  if (!readMoveList(body, moves, error)) return refuse(400, error);
  Position start;
  FenReading reading;
  if (!readPageFen(fen, start, reading, error)) return refuse(400, error);
  // The moves are read as the game will read them, on a copy.
  Position after = start;
  for (const std::string& move : moves) {
    Move played = NO_MOVE;
    int promotion = QUEEN;
    if (!playMoveText(move.c_str(), after, chess960, played, promotion) || played == PASS_MOVE)
      return refuse(400, "illegal move: " + move);
  }
  setUpBoard(session, fen, chess960);
  startTreeFromFen(session, start, reading);
  for (const std::string& move : moves) playGameMoveText(session.engine, move.c_str());
  clearLines(session);
  resumeAnalysis(session);
  refreshView(session);
  return {200, ""};
}

SessionReply pgnRequest(GameSession& session, const json& body) {
  if (!body.contains("pgn") || !body["pgn"].is_string()) return refuse(400, "pgn must be the text of a game");
  PgnGame game;
  std::string error;
  if (!readFirstPgnGame(body["pgn"].get<std::string>(), game, error)) return refuse(400, error);
  if (game.nodes.size() > MAX_TREE_NODES)
    return refuse(413, "the game has more moves, side lines included, than the page keeps (" +
                           std::to_string(MAX_TREE_NODES) + ")");
  setUpBoard(session, game.startFen, game.chess960);
  // The coordinates of the tree's moves are written against the game, whose castling
  // files are now the loaded game's.
  CastlingStyle castling;
  {
    GameAccess access(session.engine);
    castling = castlingStyle(session);
  }
  std::vector<std::string> mainLine;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    treeFromPgn(page.tree, game, castling);
    page.importedTags = true;
    for (int node : treeLine(page.tree, 0)) mainLine.push_back(page.tree.facts[static_cast<size_t>(node)].uci);
    markTreeChanged(session);
  }
  // The board shows the end of the game.
  for (const std::string& move : mainLine)
    if (!playGameMoveText(session.engine, move.c_str())) break;
  clearLines(session);
  resumeAnalysis(session);
  refreshView(session);
  return {200, ""};
}

// Which node of the tree a request names ("node"); false with the answer when it names none.
bool readNode(GameSession& session, const json& body, int& node, SessionReply& refusal) {
  std::string error;
  if (!body.contains("node")) {
    refusal = refuse(400, "node is missing: the number of a move of the tree");
    return false;
  }
  int count;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    count = static_cast<int>(session.page.tree.game.nodes.size());
  }
  if (!readInt(body, "node", 0, count - 1, node, error)) {
    refusal = refuse(400, "there is no such move in the tree: " + error);
    return false;
  }
  return true;
}

// The tree is stepped through and changed only on an analysis board or after a game: a
// game in progress stays at its position.
bool treeRequestRefused(GameSession& session, SessionReply& refusal) {
  std::lock_guard<std::mutex> hold(session.stateLock);
  if (!session.page.playing || session.page.over) return false;
  refusal = refuse(409, "not during a game: take back, or analyse");
  return true;
}

// Steps through the line shown: to the position after ply moves of it.
SessionReply gotoRequest(GameSession& session, const json& body) {
  SessionReply refusal;
  if (treeRequestRefused(session, refusal)) return refusal;
  std::vector<int> line;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    line = treeLine(session.page.tree, session.page.tree.current);
  }
  int ply = 0;
  std::string error;
  if (!body.contains("ply")) return refuse(400, "ply is missing");
  if (!readInt(body, "ply", 0, static_cast<int>(line.size()), ply, error)) return refuse(400, error);
  followNode(session, ply == 0 ? 0 : line[static_cast<size_t>(ply - 1)]);
  return {200, ""};
}

// Goes to a move of the tree, on any of its lines.
SessionReply selectRequest(GameSession& session, const json& body) {
  SessionReply refusal;
  int node = 0;
  if (treeRequestRefused(session, refusal) || !readNode(session, body, node, refusal)) return refusal;
  followNode(session, node);
  return {200, ""};
}

// Back to the main line, where the side line shown left it.
SessionReply mainLineRequest(GameSession& session, const json&) {
  SessionReply refusal;
  if (treeRequestRefused(session, refusal)) return refusal;
  int node;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    node = mainLineNode(session.page.tree, session.page.tree.current);
  }
  followNode(session, node);
  return {200, ""};
}

SessionReply promoteRequest(GameSession& session, const json& body) {
  SessionReply refusal;
  int node = 0;
  if (treeRequestRefused(session, refusal) || !readNode(session, body, node, refusal)) return refusal;
  std::lock_guard<std::mutex> hold(session.stateLock);
  PageGame& page = session.page;
  if (mainLineNode(page.tree, node) == node) return refuse(409, "that move is on the main line already");
  keepForUndo(page);
  promoteVariation(page.tree, node);
  markTreeChanged(session);
  return {200, ""};
}

SessionReply deleteRequest(GameSession& session, const json& body) {
  SessionReply refusal;
  int node = 0;
  if (treeRequestRefused(session, refusal) || !readNode(session, body, node, refusal)) return refusal;
  if (node == 0) return refuse(400, "the start of the game cannot be deleted");
  int shown;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    keepForUndo(page);
    deleteMoves(page.tree, node);
    shown = page.tree.current;
    markTreeChanged(session);
  }
  followNode(session, shown);
  return {200, ""};
}

// Takes back the latest change to the tree: the moves it added, a deletion, a promotion.
SessionReply undoRequest(GameSession& session, const json&) {
  SessionReply refusal;
  if (treeRequestRefused(session, refusal)) return refusal;
  int shown;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    PageGame& page = session.page;
    if (page.undo.empty()) return refuse(409, "there is no change to undo");
    page.tree = std::move(page.undo.back().tree);
    page.review = page.undo.back().review;
    page.undo.pop_back();
    shown = page.tree.current;
    markTreeChanged(session);
  }
  followNode(session, shown);
  return {200, ""};
}

SessionReply analyseRequest(GameSession& session, const json& body) {
  int lines = 1;
  std::string error;
  if (!readInt(body, "lines", MIN_LINES, MAX_LINES, lines, error)) return refuse(400, error);
  bool leaveGame, chess960;
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    leaveGame = session.page.playing;
    chess960 = session.page.chess960;
  }
  if (leaveGame) {
    playNeitherSide(session.engine, true);
    becomeAnalysisBoard(session, chess960);
  }
  setOption(session, "UCI_LimitStrength", "false");
  setOption(session, "MultiPV", std::to_string(lines));
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    session.page.analysing = true;
    session.page.lines = lines;
    session.page.lineCount = 0;
  }
  SearchLimits limits;
  limits.infinite = true;
  startGo(session.engine, limits, false);
  refreshView(session);
  return {200, ""};
}

SessionReply stopRequest(GameSession& session, const json&) {
  {
    std::lock_guard<std::mutex> hold(session.stateLock);
    if (!session.page.analysing) return {200, ""};
    session.page.analysing = false;
  }
  playNeitherSide(session.engine, true);
  refreshView(session);
  return {200, ""};
}

// The review stops by itself at the end of the line; this stops it sooner (the request
// waits for the position it searches).
SessionReply stopReviewRequest(GameSession&, const json&) { return {200, ""}; }

struct RequestKind {
  const char* name;
  SessionReply (*handle)(GameSession& session, const json& body);
};
constexpr RequestKind REQUESTS[] = {
    {"new", newGameRequest},
    {"move", moveRequest},
    {"takeback", takeBackRequest},
    {"draw", drawRequest},
    {"resign", resignRequest},
    {"position", positionRequest},
    {"pgn", pgnRequest},
    {"goto", gotoRequest},
    {"select", selectRequest},
    {"mainline", mainLineRequest},
    {"promote", promoteRequest},
    {"delete", deleteRequest},
    {"undo", undoRequest},
    {"analyse", analyseRequest},
    {"stop", stopRequest},
    {"review", startReviewRequest},
    {"reviewstop", stopReviewRequest},
};

// While a review has the engine, the requests that leave its game behind (a new game, a
// position set up, a game loaded) stop it and wait for it; the others are refused.
bool endsReview(const std::string& name) {
  return name == "reviewstop" || name == "new" || name == "position" || name == "pgn";
}

// A request during a review: those that end it stop it and wait for it to give the
// engine back; the others are refused (false) at once.
bool passesReview(GameSession& session, const std::string& name, SessionReply& refusal) {
  if (!session.reviewing) return true;
  if (!endsReview(name)) {
    refusal = name == "review" ? refuse(409, "this game is being reviewed already")
                               : refuse(409, "the game is being reviewed: wait for the review, or stop it");
    return false;
  }
  askReviewToStop(session);
  if (waitForReviewEnd(session, REQUEST_WAIT_SECONDS)) return true;
  refusal = refuse(503, "busy: the review is stopping");
  return false;
}

const RequestKind* findRequest(const std::string& name) {
  for (const RequestKind& kind : REQUESTS)
    if (name == kind.name) return &kind;
  return nullptr;
}

}  // namespace

bool isSessionRequest(const std::string& name) { return findRequest(name) != nullptr; }

bool lockForRequest(GameSession& session, std::unique_lock<std::mutex>& control) {
  control = std::unique_lock<std::mutex>(session.controlLock, std::defer_lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(REQUEST_WAIT_SECONDS);
  while (!control.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

SessionReply closedGameReply() { return refuseMissingGame("this game was closed to make room for a newer game"); }

SessionReply sessionRequest(GameSession& session, const std::string& name, const std::string& body) {
  const RequestKind* kind = findRequest(name);
  if (kind == nullptr) return refuse(404, "no such request: " + name);
  json parsed = body.empty() ? json::object() : json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return refuse(400, "the body is not JSON");
  if (!parsed.is_object()) return refuse(400, "the body must be a JSON object");
  SessionReply refusal;
  if (!passesReview(session, name, refusal)) return refusal;
  std::unique_lock<std::mutex> control;
  if (!lockForRequest(session, control)) return refuse(503, "busy: the engine is answering another request");
  if (session.closed) return closedGameReply();
  // A review may have started while this request waited for the lock.
  if (!passesReview(session, name, refusal)) return refusal;
  joinReview(session);
  refreshView(session);  // the engine may have moved since the watcher last looked
  SessionReply reply = kind->handle(session, parsed);
  if (reply.status == 200 && reply.body.empty()) reply.body = sessionStateJson(session);
  return reply;
}
