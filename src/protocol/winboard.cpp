#include "protocol/winboard.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "control/engine_state.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "control/time_control.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "protocol/command_words.h"
#include "protocol/game_record.h"
#include "protocol/reports.h"
#include "protocol/uci.h"
#include "search/think.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Coordinates ("e2e4", "a7a8q") have digits in the second and fourth place; castling may
// come as a word.
bool looksLikeMove(const char* line) {
  bool coordinates = line[0] != '\0' && isDigit(line[1]) && line[2] != '\0' && isDigit(line[3]);
  return coordinates || contains(line, "O-O") || contains(line, "o-o") || contains(line, "0-0");
}

// Sets the abort request and waits until the search thread has finished its search. The
// abort stands until the next request, so no search starts again by itself meanwhile.
void abortAndWait() { stopSearch(); }

// In analysis mode every change of the position restarts the analysis: the old one is
// stopped before the position changes.
void pauseAnalysis() {
  if (engine.analyzeMode) stopSearch();
}
void resumeAnalysis() {
  if (engine.analyzeMode) startAnalysis();
}

void allocateWinBoardTime() {
  GameAccess access;
  allocateTime(engine.levelMoves, engine.winboardTime * 0.01f, engine.levelIncrement);
}

// Takes back plies half-moves by replaying the game record.
void takeBack(int plies) {
  pauseAnalysis();
  if (engine.searchRunning != 0) stopSearch();
  {
    GameAccess access;
    replayGame(engine.gamePosition, engine.gamePosition.ply - plies);
  }
  resumeAnalysis();
}

void goCommand() {
  engine.analyzeMode = 0;
  {
    GameAccess access;
    searchInputs.opponentSide = engine.gamePosition.sideToMove ^ 3;
  }
  abortAndWait();
  allocateWinBoardTime();
  GameAccess access;
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  // In a finished game there is nothing to play; the result is claimed instead.
  if (gameOverTest(engine.gamePosition))
    printGameEnd(engine.gamePosition);
  else
    requestSearch(REQUEST_PLAY);
}

void resultCommand(const char* line) {
  int result = contains(line, "1-0") ? RESULT_WHITE_WINS : contains(line, "0-1") ? RESULT_BLACK_WINS : RESULT_DRAW;
  searchInputs.gameResult = result;
  {
    GameAccess access;
    if (engine.gamePosition.ply > 2 && engineSettings.saveGames == 1) writePgn();
  }
  searchInputs.stopRequest = STOP_ABORT;
  // A lost game: the engine forgets the book line that led into it, so that it does not
  // walk into the same loss again. The book must not be probed meanwhile, so the search
  // is waited for first.
  bool lost = (result == RESULT_WHITE_WINS && searchInputs.opponentSide == WHITE) ||
              (result == RESULT_BLACK_WINS && searchInputs.opponentSide == BLACK);
  if (lost && openingBook != nullptr) {
    abortAndWait();
    GameAccess access;
    learnFromLoss(*openingBook, result, engine.gamePosition.ply, replayGame);
  }
}

void nameCommand(const char* line) {
  char name[sizeof(engine.opponentName)];
  std::snprintf(name, sizeof(name), "%s", std::strlen(line) > 5 ? line + 5 : "");
  size_t n = std::strlen(name);
  while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\r')) name[--n] = '\0';
  GameAccess access;
  std::memcpy(engine.opponentName, name, sizeof(name));
}

// A whole number of at most 100000 at p (after spaces), stepped over; false when none.
bool readCount(const char*& p, long& value) {
  char* end = nullptr;
  value = std::strtol(p, &end, 10);
  if (end == p || value < 0 || value > 100000) return false;
  p = end;
  return true;
}

// Keeps the time control of "level MPS BASE INC" for the game file: BASE is minutes or
// minutes:seconds ("0:15"), and may go on with characters that announce a later control
// ("25+5"), which are passed over. A line that does not give all three leaves the control
// unknown. The time allocation reads the same line its own way (levelCommand).
void recordLevel(const char* line) {
  const char* p = std::strstr(line, "level") + std::strlen("level");
  long moves = 0, minutes = 0, seconds = 0, increment = 0;
  bool read = readCount(p, moves) && readCount(p, minutes);
  if (read && *p == ':') read = readCount(++p, seconds);
  while (read && *p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (!read || !readCount(p, increment)) {
    engine.baseSeconds = -1;
    return;
  }
  engine.baseSeconds = static_cast<int>(minutes * 60 + seconds);
  engine.incrementSeconds = static_cast<int>(increment);
}

void levelCommand(const char* line) {
  int moves = 0, minutes = 0, increment = 0;
  int read = std::sscanf(std::strstr(line, "level"), "level %d %d %d", &moves, &minutes, &increment);
  if (read >= 1) engine.levelMoves = moves;
  if (read >= 3) engine.levelIncrement = increment;
  recordLevel(line);
}

void pingCommand(const char* line) {
  while (engine.searchRunning != 0) {
    searchInputs.stopRequest = STOP_PLAY_NOW;
    sleepMs(50);
  }
  int number = 0;
  readIntAfter(line, "ping", number);
  std::printf("pong %d\n", number);
  std::fflush(stdout);
}

}  // namespace

void announceMoveWinBoard() {
  std::printf("move %s\n", lastMoveText());
  std::fflush(stdout);
}

void handleWinBoardLine(const char* line) {
  if (beginsWith(line, "uci")) {
    if (!beginsWith(line, "ucinew")) identifyUci();
    return;
  }
  if (contains(line, "accepted")) return;
  if (beginsWith(line, "name")) {
    nameCommand(line);
    return;
  }
  if (contains(line, "protover")) {
    std::printf("feature myname=\"%s\" name=1 setboard=1 ping=1\n", ENGINE_NAME);
    std::printf("feature variants=\"normal,fischerandom\"\n");
    std::printf("feature done=1\n");
    std::fflush(stdout);
  }
  float number = 0;
  if (beginsWith(line, "time ") && readFloatAfter(line, "time", number)) engine.winboardTime = number;
  if (contains(line, "otim")) readFloatAfter(line, "otim", number);
  if (contains(line, "force")) {
    engine.analyzeMode = 0;
    searchInputs.opponentSide = NEITHER_SIDE;
    abortAndWait();
  }
  if (looksLikeMove(line)) {
    pauseAnalysis();
    allocateWinBoardTime();
    playUserMove(line);
    resumeAnalysis();
  }
  if (beginsWith(line, "go")) goCommand();
  if (const char* board = std::strstr(line, "setboard")) {
    pauseAnalysis();
    if (engine.searchRunning == 1) stopSearch();
    board += std::strlen("setboard");
    setupFromFen(board, static_cast<int>(std::strlen(board)));
    resumeAnalysis();
  }
  if (contains(line, "level")) levelCommand(line);
  if (contains(line, "post")) engine.postThinking = 1;
  if (contains(line, "nopost")) engine.postThinking = 0;
  if (contains(line, "hard")) engine.ponderEnabled = 1;
  if (contains(line, "easy")) engine.ponderEnabled = 0;
  if (contains(line, "new")) {
    engine.fischerRandomGame = 0;
    prepareNewGame();
  }
  // The interface names a variant after "new"; the game file records Fischer Random.
  if (beginsWith(line, "variant")) engine.fischerRandomGame = contains(line, "fischerandom") ? 1 : 0;
  if (contains(line, "quit")) {
    searchInputs.outputEnabled = 0;
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (contains(line, "undo")) takeBack(1);
  if (contains(line, "evaluate")) {
    Position copy;
    {
      GameAccess access;
      copy = engine.gamePosition;
    }
    // Evaluated apart from the search, which may be running: no shared cache or scratch.
    std::printf("Evaluation: %d\n", static_cast<int>(evaluateApart(copy, -30000, 30000)));
    std::fflush(stdout);
  }
  if (contains(line, "remove")) takeBack(2);
  if (contains(line, "result")) resultCommand(line);
  if (contains(line, "draw") && drawAcceptable == 1 && searchInputs.drawOffersEnabled == 1) {
    std::printf("offer draw\n");
    std::fflush(stdout);
  }
  if (contains(line, "analyze")) {
    searchInputs.opponentSide = NEITHER_SIDE;
    engine.analyzeMode = 1;
    startAnalysis();
  }
  // "exit" leaves analysis: the analysis ends and the engine waits in force mode.
  if (beginsWith(line, "exit") && engine.analyzeMode) {
    engine.analyzeMode = 0;
    searchInputs.opponentSide = NEITHER_SIDE;
    stopSearch();
  }
  if (std::strcmp(line, ".\n") == 0) {
    GameAccess access;
    reportProgress(0);
  }
  if (contains(line, "sd ")) {
    int depth = 0;
    if (readIntAfter(line, "sd ", depth)) searchInputs.depthLimit = depth < 1 ? 1 : depth > 34 ? 34 : depth;
  }
  if (std::strcmp(line, "?\n") == 0) searchInputs.stopRequest = STOP_PLAY_NOW;
  if (contains(line, "ping")) pingCommand(line);
}
