#include "protocol/uci.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "movegen/fen.h"
#include "book/book.h"
#include "control/engine_state.h"
#include "eval/evaluate.h"
#include "control/search_thread.h"
#include "control/time_control.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "protocol/command_words.h"
#include "protocol/game_record.h"
#include "movegen/legal.h"
#include "protocol/move_text.h"
#include "search/think.h"
#include "search/transposition.h"

namespace {


// The move the last search found for position, if it is legal there; else its first
// legal move; NO_MOVE when it has none.
Move bestLegalMove(const Position& position) {
  Move best = pvTable[1][0] >= 1 ? findLegalMove(position, pvTable[1][1]) : NO_MOVE;
  return best != NO_MOVE ? best : firstLegalMove(position);
}

// The reply the last search expects after best, if it is legal.
Move ponderMoveAfter(const Position& position, Move best) {
  if (pvTable[1][0] < 2 || !sameMove(pvTable[1][1], best)) return NO_MOVE;
  Position after = position;
  uint32_t cells, old;
  makeMove(best, after, cells, old, movePromotion(best) + 3);
  return findLegalMove(after, pvTable[1][2]);
}

void goCommand(const char* line) {
  if (contains(line, "infinite")) {
    searchInputs.opponentSide = NEITHER_SIDE;
    engine.uciPondering = 1;
    engine.bestMoveOwed = 1;
    startAnalysis();
    return;
  }
  // A new "go" while a search still runs: that search ends first.
  if (engine.searchRunning != 0) stopSearch();
  GameAccess access;
  const Position& game = engine.gamePosition;
  bool white = game.sideToMove == WHITE;
  float milliseconds;
  bool hasClock = false;
  if (readFloatAfter(line, "wtime", milliseconds)) {
    engine.whiteClock = static_cast<int>(std::fmax(-1.0e8f, std::fmin(1.0e8f, milliseconds * 0.1f)));
    hasClock |= white;
  }
  if (readFloatAfter(line, "btime", milliseconds)) {
    engine.blackClock = static_cast<int>(std::fmax(-1.0e8f, std::fmin(1.0e8f, milliseconds * 0.1f)));
    hasClock |= !white;
  }
  int value = 0;
  engine.incrementSeconds = 0;
  if (readIntAfter(line, white ? "winc" : "binc", value) && value > 0) engine.incrementSeconds = value / 1000;
  searchInputs.depthLimit = 28;
  bool hasDepth = readIntAfter(line, "depth", value);
  if (hasDepth) searchInputs.depthLimit = value < 1 ? 1 : value > 34 ? 34 : value;
  searchInputs.nodeLimit = 0;
  bool hasNodes = readIntAfter(line, "nodes", value) && value > 0;
  if (hasNodes) searchInputs.nodeLimit = value;
  engine.moveTimeSeconds = 0;
  int moveTime = 0;
  bool hasMoveTime = readIntAfter(line, "movetime", moveTime) && moveTime > 0;
  if (hasMoveTime) engine.moveTimeSeconds = moveTime / 1000;

  float seconds = static_cast<float>(white ? engine.whiteClock : engine.blackClock) * 0.01f;
  int movesToGo = 0;
  if (!hasClock && hasMoveTime) {
    // A fixed time for this move and nothing more.
    allocateFixedTime(static_cast<float>(moveTime) / 1000.0f);
  } else if (!hasClock && (hasDepth || hasNodes)) {
    // The search ends at the depth or node count; the clock plays no part.
    searchInputs.timeBudget = UNLIMITED_SECONDS;
    searchInputs.timeExtension = 0.0f;
  } else if (readIntAfter(line, "movestogo", movesToGo) && movesToGo > 0) {
    engine.movesToGo = movesToGo;
    allocateMovesToGo(seconds, movesToGo);
  } else {
    engine.movesToGo = 0;
    allocateTime(0, seconds, engine.incrementSeconds);
  }
  if (hasClock && hasMoveTime) {
    // "movetime" beside the clocks caps what this move may take.
    float cap = static_cast<float>(moveTime) / 1000.0f;
    if (searchInputs.timeBudget > cap) searchInputs.timeBudget = cap;
    if (searchInputs.timeBudget + searchInputs.timeExtension > cap) searchInputs.timeExtension = cap - searchInputs.timeBudget;
  }

  engine.uciPondering = 0;
  searchInputs.opponentSide = game.sideToMove ^ 3;
  engine.bestMoveOwed = 1;
  if (contains(line, "ponder")) {
    requestSearch(REQUEST_PONDER_GAME);
    engine.uciPondering = 1;
  } else {
    requestSearch(REQUEST_PLAY);
  }
}

void ponderHitCommand() {
  // Only a "go ponder" can be hit; a stray "ponderhit" changes nothing.
  if (!engine.uciPondering || searchInputs.opponentSide == NEITHER_SIDE) return;
  engine.uciPondering = 0;
  {
    // The interface has already played the expected move on the game position, which the
    // ponder search started from: the search now runs against the clock. The thread ends
    // a ponder search only while holding the game, so the state seen here stands.
    GameAccess access;
    if (searchInputs.ponderState == PONDER_ACTIVE) {
      ponderHitTiming();
      searchInputs.ponderState = PONDER_HIT;
      return;
    }
  }
  // The ponder search has already ended by itself: once the thread is done with it, a
  // timed search answers the "go".
  waitUntilIdle();
  if (engine.bestMoveOwed) requestSearch(REQUEST_PLAY);
}

void stopCommand() {
  searchInputs.opponentSide = NEITHER_SIDE;
  stopSearch();
  GameAccess access;
  printBestMoveFor(engine.gamePosition, NO_MOVE);
  engine.uciPondering = 0;
}

void positionCommand(const char* line) {
  // A new position ends any search still running; it must not start again by itself.
  if (engine.searchRunning) {
    searchInputs.opponentSide = NEITHER_SIDE;
    stopSearch();
  }
  if (contains(line, "position startpos")) {
    newGame();
    queensideRookFile = 0;
    kingFile = 4;
    kingsideRookFile = 7;
  }
  if (contains(line, "ucinewgame")) {
    newGame();
    queensideRookFile = -1;
    kingFile = -1;
    kingsideRookFile = -1;
  }
  if (const char* fen = std::strstr(line, "position fen")) {
    fen += std::strlen("position fen");
    setupFromFen(fen, static_cast<int>(std::strlen(fen)));
  }
  const char* moves = std::strstr(line, "moves ");
  if (moves == nullptr) return;
  moves += std::strlen("moves");
  GameAccess access;
  char piece[16];
  while (*moves != '\0') {
    while (*moves == ' ') ++moves;
    if (*moves == '\0' || *moves == '\n') break;
    int n = 0;
    while (moves[n] != '\0' && moves[n] != ' ') ++n;
    int copied = n < static_cast<int>(sizeof(piece)) - 1 ? n : static_cast<int>(sizeof(piece)) - 1;
    std::memcpy(piece, moves, static_cast<size_t>(copied));
    piece[copied] = '\0';
    playMoveText(piece, engine.gamePosition, 1);
    moves += n;
  }
}

void setOptionCommand(const char* line) {
  int value = 0;
  if (contains(line, "setoption name Clear Hash")) {
    if (engine.searchRunning) stopSearch();
    clearHashTable();
  } else if (contains(line, "setoption name Hash")) {
    if (!readIntAfter(line, "setoption name Hash value", value)) value = 0;
    if (engine.searchRunning) stopSearch();
    setHashSize(value);
  }
  if (contains(line, "setoption name UCI_LimitStrength value true")) searchInputs.limitStrength = 1;
  if (contains(line, "setoption name UCI_LimitStrength value false")) searchInputs.limitStrength = 0;
  if (contains(line, "setoption name UCI_Chess960 value true")) engine.chess960 = evalSettings.chess960 = 1;
  if (contains(line, "setoption name UCI_Chess960 value false")) engine.chess960 = evalSettings.chess960 = 0;
  if (contains(line, "setoption name OwnBook value true")) bookEnabled = 1;
  if (contains(line, "setoption name OwnBook value false")) bookEnabled = 0;
  if (contains(line, "setoption name UCI_Elo")) {
    if (!readIntAfter(line, "setoption name UCI_Elo value", value)) value = 0;
    searchInputs.uciElo = value;
  }
}

}  // namespace

bool readIntAfter(const char* line, const char* key, int& value) {
  const char* at = std::strstr(line, key);
  if (at == nullptr) return false;
  at += std::strlen(key);
  char* end = nullptr;
  long number = std::strtol(at, &end, 10);
  if (end == at) return false;
  if (number > 2000000000L) number = 2000000000L;
  if (number < -2000000000L) number = -2000000000L;
  value = static_cast<int>(number);
  return true;
}

bool readFloatAfter(const char* line, const char* key, float& value) {
  const char* at = std::strstr(line, key);
  if (at == nullptr) return false;
  at += std::strlen(key);
  char* end = nullptr;
  float number = std::strtof(at, &end);
  if (end == at || !std::isfinite(number)) return false;
  value = number;
  return true;
}

bool setupFromFen(const char* text, int length) {
  int files[3] = {queensideRookFile, kingFile, kingsideRookFile};
  queensideRookFile = kingFile = kingsideRookFile = -1;
  Position parsed;
  if (!parseFen(text, length, parsed)) {
    queensideRookFile = files[0];
    kingFile = files[1];
    kingsideRookFile = files[2];
    return false;
  }
  newGameFromFen(parsed);
  GameAccess access;
  engine.gamePosition = parsed;
  deriveCastlingFiles(parsed);
  return true;
}

int measureMaxElo() {
  long start = clockMs();
  for (int i = 0; i < 40000; ++i) newGame();
  long elapsed = clockMs() - start;
  if (elapsed < 1) elapsed = 1;
  double log2T = std::log(static_cast<double>(elapsed)) / std::log(2.0);
  return 10 * static_cast<int>((3373.0 - 70.0 * log2T) / 10.0);
}

void identifyUci() {
  engine.uciMode = 1;
  ignoreTerminationSignal(false);
  engine.postThinking = 1;
  int maxElo = measureMaxElo();
  std::printf("id name %s\n", ENGINE_NAME);
  std::printf("id author Orlan & Pettiver\n");
  std::printf("option name Hash type spin default 24 min 2 max 196\n");
  std::printf("option name Clear Hash type button\n");
  std::printf("option name UCI_LimitStrength type check default false\n");
  std::printf("option name UCI_Elo type spin default %i min 1200 max %i\n", maxElo, maxElo);
  std::printf("option name UCI_Chess960 type check default false\n");
  std::printf("option name OwnBook type check default true\n");
  std::printf("uciok\n");
  std::fflush(stdout);
}

void handleUciLine(const char* line) {
  if (contains(line, "isready")) {
    std::printf("readyok\n");
    std::fflush(stdout);
  }
  if (contains(line, "go")) goCommand(line);
  if (contains(line, "ponderhit")) ponderHitCommand();
  if (contains(line, "stop")) stopCommand();
  if (contains(line, "quit")) engine.quitRequested = 1;
  if (contains(line, "position")) positionCommand(line);
  if (beginsWith(line, "setoption name")) setOptionCommand(line);
}

void printBestMoveFor(const Position& position, Move played) {
  if (engine.bestMoveOwed.exchange(0) == 0) return;
  Move best = played, reply = NO_MOVE;
  if (played != NO_MOVE) {
    reply = expectedReply();
  } else {
    best = bestLegalMove(position);
    if (best != NO_MOVE) reply = ponderMoveAfter(position, best);
  }
  if (best == NO_MOVE) {
    // Mated or stalemated: there is nothing to play.
    std::printf("bestmove (none)\n");
    std::fflush(stdout);
    return;
  }
  char bestText[MOVE_TEXT_SIZE], replyText[MOVE_TEXT_SIZE + 8] = "";
  formatMove(best, bestText, UCI_STYLE);
  if (reply != NO_MOVE) {
    char text[MOVE_TEXT_SIZE];
    formatMove(reply, text, UCI_STYLE);
    std::snprintf(replyText, sizeof(replyText), "ponder %s", text);
  }
  std::printf("bestmove %s %s\n", bestText, replyText);
  std::fflush(stdout);
}
