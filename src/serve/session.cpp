#include "serve/session.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "control/engine.h"
#include "control/events.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "movegen/fen.h"
#include "movegen/make_move.h"
#include "movegen/move_reading.h"
#include "movegen/pgn.h"
#include "platform/clock.h"
#include "protocol/game_file.h"
#include "search/scores.h"
#include "serve/game_view.h"

using nlohmann::json;

namespace {

// What the page may ask for.
constexpr int MIN_LINES = 1, MAX_LINES = 5;
constexpr int MAX_MINUTES = 180, MAX_INCREMENT = 60, MAX_SECONDS_PER_MOVE = 120;
constexpr size_t MAX_MOVES_IN_ONE_REQUEST = 64;
constexpr size_t MAX_FEN_LENGTH = 120;
// The engine's share of a fixed time a move that it leaves for the pipes and the page:
// it must answer before its flag falls.
constexpr int PER_MOVE_MARGIN_MS = 300;
// The graph's scores are clamped to ten pawns either way; a mate is drawn at the edge.
constexpr int GRAPH_LIMIT = 1000;
// Scores kept for the graph, at most (a long session forgets them all and starts again).
constexpr size_t MAX_SCORES = 20000;

// One line of the search in progress, as the page shows it.
struct LineView {
  int depth = 0, selDepth = 0, score = 0;
  ScoreBound bound = ScoreBound::EXACT;
  unsigned long long nodes = 0;
  long milliseconds = 0;
  std::vector<MoveName> moves;
};

// The engine core's game as last read, for the page.
struct GameView {
  Position start;
  // Half-moves played that the game's record had no room for (the line ends before them).
  int unrecordedPlies = 0;
  std::string fen, startFen, startKey;
  int sideToMove = WHITE;
  int startPly = 1;
  std::vector<MoveName> played;
  std::vector<LegalMoveView> legal;
  GameEnd end{};
  bool loneKing[3] = {false, false, false};  // by side: nothing left to mate with
};

struct Session {
  std::string site;
  // The mode: a game against the engine (playing), else an analysis board; gameTags: the
  // line began as a game against the engine (its PGN names the players, the control and
  // the engine's strength, also once the game has turned into an analysis).
  bool playing = false;
  bool gameTags = false;
  int playerSide = WHITE;
  int minutes = 5, increment = 0, secondsPerMove = 0;
  int elo = 0;  // 0: full strength
  bool chess960 = false;
  // The clocks by side (WHITE 1, BLACK 2), the side whose clock runs (0: none) and when
  // its turn began.
  long remainingMs[3] = {0, 0, 0};
  int clockRunning = 0;
  long turnStartMs = 0;
  // How the game ended.
  bool over = false;
  int result = RESULT_IN_PROGRESS;
  std::string reason, termination;
  bool engineOffersDraw = false;
  // Analysis.
  bool analysing = false;
  int lines = 1;
  LineView lineViews[MAX_LINES];
  int lineCount = 0;
  // The moves of the line shown (the game's, and those after the game position that a
  // loaded game or a take-back left), and the engine's score (White's view) of each
  // position it searched, by its positionKey.
  GameView view;
  std::vector<MoveName> line;
  std::map<std::string, int> scores;
};

Session session;
// The page's engine. Every search it is asked for ends with an answer (also one that
// played nothing), its moves go into its game, and it does not ponder; it answers the
// player's moves by itself: it plays the side that is not the player's (opponentSide).
Engine* pageEngine = nullptr;

// How the page's game writes castling: as the king taking its rook in Chess960.
CastlingStyle castlingStyle() { return CastlingStyle{pageEngine->options.chess960 != 0, pageEngine->game.castling}; }
// Guards session; the sink takes it on the search thread. Never held while calling into
// engine control (the search thread may be waiting to hand the sink an event).
std::mutex stateLock;
// Taken around every call into engine control: the page's requests and the watcher.
std::mutex controlLock;
std::atomic<long> version{1};
// The sink saw the game change (the engine moved, the game ended): the watcher reads it.
std::atomic<bool> gameChanged{false};
std::atomic<bool> watcherQuit{false};
std::thread watcher;
int eloMinimum = 0, eloMaximum = 0;

void changed() { version.fetch_add(1); }

int sideIndexOther(int side) { return side == WHITE ? BLACK : WHITE; }
int engineSide() { return sideIndexOther(session.playerSide); }

// A reply of 4xx with its message; the game is as it was.
// The page's answers are JSON, which holds only whole UTF-8 characters: a message that
// quotes the request (a request's name, the first bytes of a value) may have cut one in
// two, and its bytes are replaced rather than the answer failing.
std::string jsonText(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

SessionReply refuse(int status, const std::string& message) { return {status, jsonText(json{{"error", message}})}; }

// ----- Clocks (stateLock held) -----

long remainingNow(int side, long now) {
  long left = session.remainingMs[side];
  if (session.clockRunning == side) left -= now - session.turnStartMs;
  return left;
}

void startTurn(int side, long now) {
  session.clockRunning = side;
  session.turnStartMs = now;
  if (session.secondsPerMove > 0) session.remainingMs[side] = session.secondsPerMove * 1000L;
}

// The game ends: the clocks stop where they stand.
void endGame(int result, const std::string& reason, const std::string& termination, long now) {
  if (session.clockRunning != 0) session.remainingMs[session.clockRunning] = remainingNow(session.clockRunning, now);
  session.clockRunning = 0;
  session.over = true;
  session.result = result;
  session.reason = reason;
  session.termination = termination;
  session.engineOffersDraw = false;
  changed();
}

// The side on move has let its flag fall: it loses, unless the other side has only its
// king left, which can never mate.
void flagFell(int side, long now) {
  int other = sideIndexOther(side);
  int result = session.view.loneKing[other] ? RESULT_DRAW : (other == WHITE ? RESULT_WHITE_WINS : RESULT_BLACK_WINS);
  std::string who = side == WHITE ? "White" : "Black";
  session.remainingMs[side] = 0;
  session.clockRunning = 0;
  endGame(result, who + " lost on time" + (result == RESULT_DRAW ? ", but the other side cannot mate" : ""),
          "time forfeit", now);
}

// The side on move has moved: its time is charged (a fallen flag ends the game) and the
// increment added. False when the flag had fallen.
bool endTurn(int side, long now) {
  if (session.clockRunning != side) return true;
  long left = remainingNow(side, now);
  if (left < 0) {
    flagFell(side, now);
    return false;
  }
  session.remainingMs[side] = left + (session.secondsPerMove > 0 ? 0 : session.increment * 1000L);
  session.clockRunning = 0;
  return true;
}

// The limits the engine thinks with on its turn: the WinBoard clock, as "time", "level"
// and "st" give it.
SearchLimits engineLimits() {
  SearchLimits limits;
  limits.winboardClock = true;
  if (session.secondsPerMove > 0) {
    limits.moveTimeMs = std::max(100, session.secondsPerMove * 1000 - PER_MOVE_MARGIN_MS);
  } else {
    limits.timeLeftCentiseconds = static_cast<float>(session.remainingMs[engineSide()]) / 10.0f;
    limits.levelMoves = 0;
    limits.levelIncrement = session.increment;
  }
  return limits;
}

// ----- The view of the game (controlLock held, stateLock not) -----

const char* ruleReason(const GameEnd& end) {
  if (end.mated) return "checkmate";
  if (end.stalemated) return "stalemate";
  if (end.noMaterial) return "insufficient material";
  if (end.fiftyMoves) return "fifty-move rule";
  if (end.repeated) return "threefold repetition";
  return "";
}

void noteScore(const Position& position, int score, bool overwrite) {
  if (session.scores.size() >= MAX_SCORES) session.scores.clear();
  auto [at, added] = session.scores.emplace(positionKey(position), score);
  if (!added && overwrite) at->second = score;
}

// Reads the game from engine control and brings the session up to date: the line keeps
// the moves after the game position when the game is still on it; a game against the
// engine that has ended by the rules is over.
void refreshView() {
  GameView view;
  {
    GameAccess access(*pageEngine);
    const Game& game = pageEngine->game;
    CastlingStyle castling = castlingStyle();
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
  std::lock_guard<std::mutex> hold(stateLock);
  size_t common = 0;
  while (common < view.played.size() && common < session.line.size() &&
         view.played[common].uci == session.line[common].uci)
    ++common;
  if (common < view.played.size()) session.line = view.played;
  session.view = view;
  if (session.playing && !session.over && view.end.over) {
    const char* reason = ruleReason(view.end);
    std::string text =
        view.end.mated ? (view.sideToMove == WHITE ? "Black mates" : "White mates") : std::string("Draw by ") + reason;
    endGame(view.end.result, text, "normal", clockMs());
  }
  changed();
}

// A new position: the search lines of the old one go.
void clearLines() {
  std::lock_guard<std::mutex> hold(stateLock);
  session.lineCount = 0;
  changed();
}

bool analysing() {
  std::lock_guard<std::mutex> hold(stateLock);
  return session.analysing;
}

// ----- The sink (on the search thread or the thread that called control) -----

void sessionSink(void*, const EngineEvent& event) {
  switch (event.kind) {
    case EngineEventKind::SEARCH_LINE: {
      const SearchLine& line = event.line;
      if (std::abs(line.score) >= NO_SCORE) return;  // a root without moves
      const EngineReports& reports = thinkingReports(*pageEngine);
      const Position& root = reports.root;
      LineView view;
      view.depth = line.depth;
      view.selDepth = line.selDepth;
      view.score = line.score;
      view.bound = line.bound;
      view.nodes = line.nodes;
      view.milliseconds = 10L * line.centiseconds;
      view.moves = lineMoves(root, line.moves, CastlingStyle{pageEngine->options.chess960 != 0, reports.castling});
      int number = line.lineNumber > 0 ? line.lineNumber : 1;
      std::lock_guard<std::mutex> hold(stateLock);
      if (number > MAX_LINES) return;
      session.lineViews[number - 1] = view;
      // The lines of one iteration come best first: a first line starts the list again.
      if (number == 1)
        session.lineCount = 1;
      else if (number > session.lineCount)
        session.lineCount = number;
      if (number == 1 && line.bound == ScoreBound::EXACT) noteScore(root, line.score, true);
      changed();
      return;
    }
    case EngineEventKind::ENGINE_MOVE: {
      std::lock_guard<std::mutex> hold(stateLock);
      if (event.answer.played != NO_MOVE && session.playing && !session.over) {
        long now = clockMs();
        if (endTurn(engineSide(), now)) startTurn(session.playerSide, now);
        if (event.answer.decision == GameDecision::RESIGN && !session.over) {
          std::string who = engineSide() == WHITE ? "White" : "Black";
          endGame(engineSide() == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS, who + " (Korvane) resigns", "normal",
                  now);
        }
        if (event.answer.decision == GameDecision::OFFER_DRAW) session.engineOffersDraw = true;
        noteScore(event.answer.position, event.answer.score, false);
      }
      gameChanged = true;
      changed();
      return;
    }
    case EngineEventKind::GAME_END:
    case EngineEventKind::CURRENT_MOVE:
      // The end is judged again when the watcher reads the game.
      gameChanged = true;
      return;
  }
}

// Every 50 ms: the game is read again after the engine moved, and the flag of the side
// on move is watched. A flag that fell while the engine thought stops its search.
void watchGame() {
  while (!watcherQuit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool stopEngine = false;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      long now = clockMs();
      int side = session.clockRunning;
      if (session.playing && !session.over && side != 0 && remainingNow(side, now) < 0) {
        flagFell(side, now);
        stopEngine = side == engineSide();
      }
    }
    if (!stopEngine && !gameChanged) continue;
    std::lock_guard<std::mutex> control(controlLock);
    if (stopEngine) playNeitherSide(*pageEngine, true);
    gameChanged = false;
    refreshView();
  }
}

// ----- The page's requests (controlLock held) -----

void setOption(const char* name, const std::string& value) { ::setOption(*pageEngine, name, value.c_str()); }

// A whole number in [low, high] from the body, or the default when the field is absent;
// false with the message when it is there but is no such number.
bool readInt(const json& body, const char* field, int low, int high, int& value, std::string& error) {
  if (!body.contains(field) || body[field].is_null()) return true;
  const json& v = body[field];
  if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high) {
    error = std::string(field) + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return false;
  }
  value = static_cast<int>(v.get<long long>());
  return true;
}

// Coordinates of a move as the page sends them: "e2e4", "e7e8q".
bool wellFormedMove(const std::string& text) {
  if (text.size() != 4 && text.size() != 5) return false;
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  return file(text[0]) && rank(text[1]) && file(text[2]) && rank(text[3]) &&
         (text.size() == 4 || std::string("qrbn").find(text[4]) != std::string::npos);
}

// The moves of a request ("move": one, or "moves": a list), checked for form.
bool readMoveList(const json& body, std::vector<std::string>& moves, std::string& error) {
  std::vector<json> items;
  if (body.contains("move")) items.push_back(body["move"]);
  if (body.contains("moves")) {
    if (!body["moves"].is_array()) {
      error = "moves must be a list of moves such as \"e2e4\"";
      return false;
    }
    for (const json& m : body["moves"]) items.push_back(m);
  }
  if (items.size() > MAX_MOVES_IN_ONE_REQUEST) {
    error = "at most " + std::to_string(MAX_MOVES_IN_ONE_REQUEST) + " moves in one request";
    return false;
  }
  for (const json& m : items) {
    if (!m.is_string() || !wellFormedMove(m.get<std::string>())) {
      error = "a move is written as its squares, such as \"e2e4\" or \"e7e8q\": " + m.dump().substr(0, 24);
      return false;
    }
    moves.push_back(m.get<std::string>());
  }
  return true;
}

// The moves played one after another from position, each legal where it stands; false
// with the first that is not.
bool checkMoves(Position position, const std::vector<std::string>& moves, std::string& error) {
  for (const std::string& text : moves) {
    const std::vector<LegalMoveView> legal = legalMoveViews(position, castlingStyle());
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

// An analysis in progress stops before the game position changes and starts again on
// the new one.
void pauseAnalysis() {
  if (analysing()) playNeitherSide(*pageEngine, true);
}
void resumeAnalysis() {
  if (analysing()) startAnalysis(*pageEngine);
}

SessionReply newGameRequest(const json& body) {
  std::string error;
  int minutes = 5, increment = 0, secondsPerMove = 0, elo = 0;
  // A colour given as anything but text is refused like a wrong word (reading it as text
  // would throw).
  if (body.contains("color") && !body["color"].is_string()) return refuse(400, "color must be \"white\" or \"black\"");
  const std::string colour = body.value("color", std::string("white"));
  if (colour != "white" && colour != "black") return refuse(400, "color must be \"white\" or \"black\"");
  if (!readInt(body, "minutes", 1, MAX_MINUTES, minutes, error) ||
      !readInt(body, "increment", 0, MAX_INCREMENT, increment, error) ||
      !readInt(body, "secondsPerMove", 1, MAX_SECONDS_PER_MOVE, secondsPerMove, error) ||
      !readInt(body, "elo", eloMinimum, eloMaximum, elo, error))
    return refuse(400, error);
  if (body.contains("chess960") && !body["chess960"].is_boolean()) return refuse(400, "chess960 must be true or false");
  bool chess960 = body.value("chess960", false);
  // A game may start from a position of the player's choice.
  std::string fen;
  if (body.contains("fen")) {
    Position start;
    if (!body["fen"].is_string()) return refuse(400, "fen must be text");
    fen = body["fen"].get<std::string>();
    if (fen.size() > MAX_FEN_LENGTH || !parseFen(fen.c_str(), static_cast<int>(fen.size()), start))
      return refuse(400, "not a legal position: " + fen.substr(0, MAX_FEN_LENGTH));
  }

  prepareNewGame(*pageEngine);
  pageEngine->behaviour.pondersAfterMove = 0;
  setOption("UCI_Chess960", chess960 ? "true" : "false");
  setOption("MultiPV", "1");
  setOption("UCI_LimitStrength", elo > 0 ? "true" : "false");
  if (elo > 0) setOption("UCI_Elo", std::to_string(elo));
  if (!fen.empty()) {
    newGameFromFen(*pageEngine, fen.c_str(), static_cast<int>(fen.size()));
  } else if (chess960) {
    std::random_device seed;
    std::string fen = chess960StartFen(static_cast<int>(seed() % 960));
    newGameFromFen(*pageEngine, fen.c_str(), static_cast<int>(fen.size()));
  }
  int player = colour == "white" ? WHITE : BLACK;
  pageEngine->opponentSide = player;
  SearchLimits limits;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    Session fresh;
    fresh.site = session.site;
    session = fresh;
    session.playing = true;
    session.gameTags = true;
    session.playerSide = player;
    session.minutes = secondsPerMove > 0 ? 0 : minutes;
    session.increment = secondsPerMove > 0 ? 0 : increment;
    session.secondsPerMove = secondsPerMove;
    session.elo = elo;
    session.chess960 = chess960;
    long start = secondsPerMove > 0 ? secondsPerMove * 1000L : minutes * 60000L;
    session.remainingMs[WHITE] = session.remainingMs[BLACK] = start;
    limits = engineLimits();
  }
  int toMove;
  {
    GameAccess access(*pageEngine);
    toMove = pageEngine->game.position.sideToMove;
  }
  {
    std::lock_guard<std::mutex> hold(stateLock);
    startTurn(toMove, clockMs());
  }
  if (toMove != player) startGo(*pageEngine, limits, true);
  refreshView();
  return {200, ""};
}

SessionReply moveRequest(const json& body) {
  std::vector<std::string> moves;
  std::string error;
  if (!readMoveList(body, moves, error)) return refuse(400, error);
  if (moves.empty()) return refuse(400, "no move given (\"move\": \"e2e4\")");
  bool playing;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    playing = session.playing;
    if (playing && session.over) return refuse(409, "the game is over: " + session.reason);
    if (playing && session.view.sideToMove != session.playerSide) return refuse(409, "it is the engine's move");
    if (playing && moves.size() > 1) return refuse(400, "one move at a time in a game");
  }
  Position position;
  {
    GameAccess access(*pageEngine);
    position = pageEngine->game.position;
  }
  if (!checkMoves(position, moves, error)) return refuse(400, error);
  if (playing) {
    SearchLimits limits;
    {
      std::lock_guard<std::mutex> hold(stateLock);
      long now = clockMs();
      if (!endTurn(session.playerSide, now)) return refuse(409, "the game is over: " + session.reason);
      startTurn(engineSide(), now);
      session.engineOffersDraw = false;  // an offer stands until the player moves
      limits = engineLimits();
    }
    clearLines();
    playUserMove(*pageEngine, moves[0].c_str(), limits);
  } else {
    pauseAnalysis();
    for (const std::string& move : moves) playGameMoveText(*pageEngine, move.c_str());
    clearLines();
    resumeAnalysis();
  }
  refreshView();
  return {200, ""};
}

SessionReply takeBackRequest(const json&) {
  int plies = 1, player = WHITE;
  bool playing;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    playing = session.playing;
    int played = static_cast<int>(session.view.played.size());
    if (playing) {
      if (session.over && session.termination != "normal") return refuse(409, "the game is over: " + session.reason);
      // Back to the player's turn before the player's last move.
      plies = session.view.sideToMove == session.playerSide ? 2 : 1;
    }
    player = session.playerSide;
    if (played < plies) return refuse(409, "there is no move of yours to take back");
  }
  if (playing) {
    playNeitherSide(*pageEngine, true);
    takeBackMoves(*pageEngine, plies);
    pageEngine->opponentSide = player;
    std::lock_guard<std::mutex> hold(stateLock);
    long now = clockMs();
    if (session.over) {
      session.over = false;
      session.result = RESULT_IN_PROGRESS;
      session.reason.clear();
      session.termination.clear();
    } else if (session.clockRunning != 0) {
      session.remainingMs[session.clockRunning] = remainingNow(session.clockRunning, now);
    }
    session.engineOffersDraw = false;
    startTurn(session.playerSide, now);
  } else {
    pauseAnalysis();
    takeBackMoves(*pageEngine, 1);
    resumeAnalysis();
  }
  clearLines();
  refreshView();
  return {200, ""};
}

// The player offers a draw, or takes the engine's offer: the engine answers as it answers
// a WinBoard "draw".
SessionReply drawRequest(const json&) {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (!session.playing || session.over) return refuse(409, "no game is in progress");
  }
  bool accepted;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    accepted = session.engineOffersDraw;
  }
  accepted = accepted || engineAcceptsDraw(*pageEngine);
  if (accepted) {
    playNeitherSide(*pageEngine, true);
    std::lock_guard<std::mutex> hold(stateLock);
    endGame(RESULT_DRAW, "Draw by agreement", "normal", clockMs());
  }
  refreshView();
  return {200, jsonText(json{{"accepted", accepted}})};
}

SessionReply resignRequest(const json&) {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (!session.playing || session.over) return refuse(409, "no game is in progress");
  }
  playNeitherSide(*pageEngine, true);
  {
    std::lock_guard<std::mutex> hold(stateLock);
    int player = session.playerSide;
    endGame(player == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS,
            std::string(player == WHITE ? "White" : "Black") + " resigns", "normal", clockMs());
  }
  refreshView();
  return {200, ""};
}

// The page leaves the game for an analysis board (a new position, a loaded game, or
// analysis started during a game): the clocks stop.
void becomeAnalysisBoard(bool chess960) {
  std::lock_guard<std::mutex> hold(stateLock);
  if (session.playing && session.clockRunning != 0) {
    session.remainingMs[session.clockRunning] = remainingNow(session.clockRunning, clockMs());
    session.clockRunning = 0;
  }
  session.playing = false;
  session.engineOffersDraw = false;
  session.chess960 = chess960;
  changed();
}

// A new analysis board at the FEN's position: the line of the old game goes.
void setUpBoard(const std::string& fen, bool chess960) {
  pauseAnalysis();
  pageEngine->opponentSide = NEITHER_SIDE;
  setOption("UCI_Chess960", chess960 ? "true" : "false");
  setOption("UCI_LimitStrength", "false");
  newGameFromFen(*pageEngine, fen.c_str(), static_cast<int>(fen.size()));
  becomeAnalysisBoard(chess960);
  std::lock_guard<std::mutex> hold(stateLock);
  session.line.clear();
  session.gameTags = false;
  session.over = false;
  session.result = RESULT_IN_PROGRESS;
  session.reason.clear();
  session.elo = 0;
}

SessionReply positionRequest(const json& body) {
  std::string fen = START_FEN;
  if (body.contains("fen")) {
    if (!body["fen"].is_string()) return refuse(400, "fen must be text");
    fen = body["fen"].get<std::string>();
    if (fen.size() > MAX_FEN_LENGTH) return refuse(400, "that FEN is too long to be one");
  }
  if (body.contains("chess960") && !body["chess960"].is_boolean()) return refuse(400, "chess960 must be true or false");
  bool chess960 = body.value("chess960", false);
  std::vector<std::string> moves;
  std::string error;
  if (!readMoveList(body, moves, error)) return refuse(400, error);
  Position start;
  if (!parseFen(fen.c_str(), static_cast<int>(fen.size()), start)) return refuse(400, "not a legal position: " + fen);
  // The moves are read as the game will read them, on a copy.
  Position after = start;
  for (const std::string& move : moves) {
    Move played = NO_MOVE;
    int promotion = QUEEN;
    if (!playMoveText(move.c_str(), after, chess960, played, promotion) || played == PASS_MOVE)
      return refuse(400, "illegal move: " + move);
  }
  setUpBoard(fen, chess960);
  for (const std::string& move : moves) playGameMoveText(*pageEngine, move.c_str());
  clearLines();
  resumeAnalysis();
  refreshView();
  return {200, ""};
}

SessionReply pgnRequest(const json& body) {
  if (!body.contains("pgn") || !body["pgn"].is_string()) return refuse(400, "pgn must be the text of a game");
  PgnGameRead read;
  std::string error;
  if (!readFirstPgnGame(body["pgn"].get<std::string>(), read, error)) return refuse(400, error);
  setUpBoard(read.startFen, read.chess960);
  // The coordinates of each move are written against the game as it goes, whose castling
  // files are now the loaded game's.
  for (size_t i = 0; i < read.moves.size(); ++i) {
    std::string text;
    {
      GameAccess access(*pageEngine);
      text = moveCoordinates(pageEngine->game.position, read.moves[i], read.promotions[i], castlingStyle());
    }
    if (!playGameMoveText(*pageEngine, text.c_str())) break;
  }
  clearLines();
  resumeAnalysis();
  refreshView();
  return {200, ""};
}

// Steps through the line: to the position after ply moves of it.
SessionReply gotoRequest(const json& body) {
  std::vector<MoveName> line;
  int cursor;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (session.playing && !session.over) return refuse(409, "not during a game: take back, or analyse");
    line = session.line;
    cursor = static_cast<int>(session.view.played.size());
  }
  int ply = cursor;
  std::string error;
  if (!body.contains("ply")) return refuse(400, "ply is missing");
  if (!readInt(body, "ply", 0, static_cast<int>(line.size()), ply, error)) return refuse(400, error);
  pauseAnalysis();
  if (ply < cursor) takeBackMoves(*pageEngine, cursor - ply);
  for (int i = cursor; i < ply; ++i) playGameMoveText(*pageEngine, line[static_cast<size_t>(i)].uci.c_str());
  clearLines();
  resumeAnalysis();
  refreshView();
  return {200, ""};
}

SessionReply analyseRequest(const json& body) {
  int lines = 1;
  std::string error;
  if (!readInt(body, "lines", MIN_LINES, MAX_LINES, lines, error)) return refuse(400, error);
  bool leaveGame, chess960;
  {
    std::lock_guard<std::mutex> hold(stateLock);
    leaveGame = session.playing;
    chess960 = session.chess960;
  }
  if (leaveGame) {
    playNeitherSide(*pageEngine, true);
    becomeAnalysisBoard(chess960);
  }
  setOption("UCI_LimitStrength", "false");
  setOption("MultiPV", std::to_string(lines));
  {
    std::lock_guard<std::mutex> hold(stateLock);
    session.analysing = true;
    session.lines = lines;
    session.lineCount = 0;
  }
  SearchLimits limits;
  limits.infinite = true;
  startGo(*pageEngine, limits, false);
  refreshView();
  return {200, ""};
}

SessionReply stopRequest(const json&) {
  {
    std::lock_guard<std::mutex> hold(stateLock);
    if (!session.analysing) return {200, ""};
    session.analysing = false;
  }
  playNeitherSide(*pageEngine, true);
  refreshView();
  return {200, ""};
}

struct RequestKind {
  const char* name;
  SessionReply (*handle)(const json& body);
};
constexpr RequestKind REQUESTS[] = {
    {"new", newGameRequest},     {"move", moveRequest},         {"takeback", takeBackRequest}, {"draw", drawRequest},
    {"resign", resignRequest},   {"position", positionRequest}, {"pgn", pgnRequest},           {"goto", gotoRequest},
    {"analyse", analyseRequest}, {"stop", stopRequest},
};

// ----- The state as JSON (stateLock held) -----

json moveNamesJson(const std::vector<MoveName>& moves) {
  json list = json::array();
  for (const MoveName& m : moves) list.push_back({{"uci", m.uci}, {"san", m.san}});
  return list;
}

const char* resultText(int result) {
  switch (result) {
    case RESULT_WHITE_WINS: return "1-0";
    case RESULT_BLACK_WINS: return "0-1";
    case RESULT_DRAW: return "1/2-1/2";
    default: return "*";
  }
}

// A score from White's view: centipawns, or the moves to mate (negative: Black mates).
json scoreJson(int score) {
  if (std::abs(score) > MATE_LIMIT) {
    int moves = std::max(1, (MATE_SCORE - std::abs(score)) / 2);
    return {{"mate", score > 0 ? moves : -moves}};
  }
  return {{"cp", score}};
}

json stateJson() {
  const Session& s = session;
  long now = clockMs();
  json state;
  state["version"] = version.load();
  state["mode"] = s.playing ? "play" : "analyse";
  state["fen"] = s.view.fen;
  state["startFen"] = s.view.startFen;
  state["sideToMove"] = s.view.sideToMove == WHITE ? "white" : "black";
  state["chess960"] = s.chess960;
  state["moves"] = moveNamesJson(s.line);
  state["ply"] = s.view.played.size();
  bool playerMoves = !s.playing || (!s.over && s.view.sideToMove == s.playerSide);
  json legal = json::array();
  if (playerMoves) {
    for (const LegalMoveView& m : s.view.legal) {
      json item = {{"uci", m.name.uci}, {"san", m.name.san}, {"from", m.from}, {"to", m.to}};
      if (m.promotion != '\0') item["promotion"] = std::string(1, m.promotion);
      if (!m.kingTo.empty()) item["kingTo"] = m.kingTo;
      legal.push_back(item);
    }
  }
  state["legal"] = legal;
  state["player"] = s.playerSide == WHITE ? "white" : "black";
  state["engineThinking"] = s.playing && !s.over && s.view.sideToMove != s.playerSide;
  state["analysing"] = s.analysing;
  state["lines"] = s.lines;
  state["control"] = {{"minutes", s.minutes}, {"increment", s.increment}, {"secondsPerMove", s.secondsPerMove}};
  state["elo"] = s.elo > 0 ? json(s.elo) : json(nullptr);
  state["eloRange"] = {{"min", eloMinimum}, {"max", eloMaximum}};
  state["clock"] = {{"white", remainingNow(WHITE, now)},
                    {"black", remainingNow(BLACK, now)},
                    {"running", s.clockRunning == WHITE   ? "white"
                                : s.clockRunning == BLACK ? "black"
                                                          : ""}};
  json lines = json::array();
  for (int i = 0; i < s.lineCount; ++i) {
    const LineView& l = s.lineViews[i];
    long ms = l.milliseconds > 0 ? l.milliseconds : 1;
    json line = {
        {"number", i + 1},
        {"depth", l.depth},
        {"selDepth", l.selDepth},
        {"score", scoreJson(l.score)},
        {"bound", l.bound == ScoreBound::LOWER   ? "lower"
                  : l.bound == ScoreBound::UPPER ? "upper"
                                                 : "exact"},
        {"nodes", l.nodes},
        {"nps", static_cast<unsigned long long>(static_cast<double>(l.nodes) * 1000.0 / static_cast<double>(ms))},
        {"moves", moveNamesJson(l.moves)}};
    lines.push_back(line);
  }
  state["searchLines"] = lines;
  json scores = json::array();
  for (size_t i = 0; i <= s.line.size(); ++i) {
    auto found = s.scores.find(i == 0 ? s.view.startKey : s.line[i - 1].after);
    if (found == s.scores.end()) {
      scores.push_back(nullptr);
    } else {
      int score = found->second;
      int clamped = std::abs(score) > MATE_LIMIT ? (score > 0 ? GRAPH_LIMIT : -GRAPH_LIMIT)
                                                 : std::clamp(score, -GRAPH_LIMIT, GRAPH_LIMIT);
      scores.push_back(clamped);
    }
  }
  state["scores"] = scores;
  state["over"] = s.over;
  state["result"] = resultText(s.over ? s.result : RESULT_IN_PROGRESS);
  state["reason"] = s.reason;
  state["positionEnd"] = s.view.end.over ? ruleReason(s.view.end) : "";
  state["engineOffersDraw"] = s.engineOffersDraw;
  return state;
}

std::string timeControlTag(const Session& s) {
  if (s.secondsPerMove > 0) return "1/" + std::to_string(s.secondsPerMove);
  return std::to_string(s.minutes * 60) + (s.increment > 0 ? "+" + std::to_string(s.increment) : "");
}

}  // namespace

void startSession(Engine& engine, const std::string& site) {
  pageEngine = &engine;
  if (const EngineOption* option = findOption("UCI_Elo")) {
    int defaultValue;
    optionRange(*option, defaultValue, eloMinimum, eloMaximum);
  }
  {
    std::lock_guard<std::mutex> hold(stateLock);
    session.site = site;
  }
  engine.behaviour.answersEveryRequest = 1;
  engine.behaviour.playsIntoGame = 1;
  engine.behaviour.pondersAfterMove = 0;
  engine.opponentSide = NEITHER_SIDE;
  engine.sink = EngineSink{sessionSink, nullptr};
  {
    std::lock_guard<std::mutex> control(controlLock);
    refreshView();
  }
  watcherQuit = false;
  watcher = std::thread(watchGame);
}

void stopSession() {
  watcherQuit = true;
  if (watcher.joinable()) watcher.join();
  std::lock_guard<std::mutex> control(controlLock);
  playNeitherSide(*pageEngine, true);
  pageEngine->sink = EngineSink{};
}

long sessionVersion() { return version.load(); }

std::string sessionStateJson() {
  std::lock_guard<std::mutex> hold(stateLock);
  return jsonText(stateJson());
}

std::string sessionPgn() {
  std::lock_guard<std::mutex> control(controlLock);
  refreshView();
  PgnHeader header;
  PgnGame tree;
  std::lock_guard<std::mutex> hold(stateLock);
  const Session& s = session;
  header.event = s.gameTags ? "Korvane web game" : "Korvane analysis";
  header.site = s.site;
  std::string engineName = ENGINE_NAME;
  header.white = s.playerSide == BLACK ? engineName : "Player";
  header.black = s.playerSide == WHITE ? engineName : "Player";
  if (!s.gameTags) header.white = header.black = "?";
  header.result = s.over ? s.result : RESULT_IN_PROGRESS;
  header.fischerRandom = s.chess960;
  if (s.gameTags) {
    header.timeControl = timeControlTag(s);
    header.moreTags.push_back({"EngineStrength", s.elo > 0 ? "Elo " + std::to_string(s.elo) : "full"});
    if (s.elo > 0) header.moreTags.push_back({engineSide() == WHITE ? "WhiteElo" : "BlackElo", std::to_string(s.elo)});
    if (s.over) header.moreTags.push_back({"Termination", s.termination});
  }
  // A game in progress is written up to its position; a finished game, a loaded one or an
  // analysis with its whole line, also the moves after the position shown.
  size_t count = !s.playing || s.over ? s.line.size() : s.view.played.size();
  tree.start = s.view.start;
  Position position = s.view.start;
  int last = 0;
  for (size_t i = 0; i < count; ++i) {
    const MoveName& move = s.line[i];
    GameMoveEntry entry{};
    entry.move = move.move;
    entry.promotion = move.promotion;
    Position before = position;
    if (!replayEntry(position, entry)) break;
    int node = addPgnMove(tree, last, before, move.move, move.promotion);
    if (node < 0) break;
    last = node;
  }
  if (count == s.view.played.size() && s.view.unrecordedPlies > 0)
    tree.nodes[static_cast<size_t>(last)].commentAfter =
        std::to_string(s.view.unrecordedPlies) + " more half-moves were not recorded";
  return writeGameTree(tree, header);
}

bool isSessionRequest(const std::string& name) {
  for (const RequestKind& kind : REQUESTS)
    if (name == kind.name) return true;
  return false;
}

SessionReply sessionRequest(const std::string& name, const std::string& body) {
  const RequestKind* kind = nullptr;
  for (const RequestKind& k : REQUESTS)
    if (name == k.name) kind = &k;
  if (kind == nullptr) return refuse(404, "no such request: " + name);
  json parsed = body.empty() ? json::object() : json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return refuse(400, "the body is not JSON");
  if (!parsed.is_object()) return refuse(400, "the body must be a JSON object");
  // Requests queue for the engine a few seconds at most. (Polled: the timed lock of the
  // C++ library is one that ThreadSanitizer cannot see taken.)
  std::unique_lock<std::mutex> control(controlLock, std::defer_lock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!control.try_lock()) {
    if (std::chrono::steady_clock::now() > deadline)
      return refuse(503, "busy: the engine is answering another request");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  refreshView();  // the engine may have moved since the watcher last looked
  SessionReply reply = kind->handle(parsed);
  if (reply.status == 200 && reply.body.empty()) reply.body = sessionStateJson();
  return reply;
}
