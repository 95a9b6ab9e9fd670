#include "protocol/winboard.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/engine.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "eval/evaluate.h"
#include "platform/clock.h"
#include "protocol/command_words.h"
#include "protocol/front_end.h"
#include "protocol/game_file.h"
#include "protocol/move_text.h"
#include "protocol/reports.h"

namespace {

SearchLimits currentLimits(const WinBoardClock& winboardClock) {
  SearchLimits limits;
  limits.winboardClock = true;
  limits.timeLeftCentiseconds = winboardClock.timeLeftCentiseconds;
  limits.levelMoves = winboardClock.levelMoves;
  limits.levelIncrement = winboardClock.levelIncrement;
  // "st" may name more seconds than an int holds as milliseconds: such a move has all the
  // time there is (about 23 days), until "?" or the game ends.
  long long moveMs = static_cast<long long>(winboardClock.secondsPerMove) * 1000;
  limits.moveTimeMs = static_cast<int>(std::min(moveMs, 2000000000LL));
  limits.depth = winboardClock.depth;
  return limits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isCastlingWord(const std::string& word) {
  for (const char* castling : {"O-O", "O-O-O", "o-o", "o-o-o", "0-0", "0-0-0"})
    if (word.rfind(castling, 0) == 0) return true;
  return false;
}

// Coordinates ("e2e4", "a7a8q") have digits in the second and fourth place; castling may
// come as a word.
bool looksLikeMove(const std::string& word) {
  return (word.size() >= 4 && isDigit(word[1]) && isDigit(word[3])) || isCastlingWord(word);
}

// In analysis mode every change of the position restarts the analysis: the old one is
// stopped before the position changes.
void pauseAnalysis(ProtocolFrontEnd& frontEnd) {
  if (frontEnd.winboard.analysing) stopSearch(frontEnd.engine);
}
void resumeAnalysis(ProtocolFrontEnd& frontEnd) {
  if (frontEnd.winboard.analysing) startAnalysis(frontEnd.engine);
}

// Takes back plies half-moves by replaying the game record.
void takeBack(ProtocolFrontEnd& frontEnd, int plies) {
  pauseAnalysis(frontEnd);
  takeBackMoves(frontEnd.engine, plies);
  resumeAnalysis(frontEnd);
}

void goCommand(ProtocolFrontEnd& frontEnd) {
  frontEnd.winboard.analysing = 0;
  startGo(frontEnd.engine, currentLimits(frontEnd.winboard.clock), true);
}

void resultCommand(ProtocolFrontEnd& frontEnd, const char* line) {
  Engine& engine = frontEnd.engine;
  std::string text = withoutLineEnd(line);
  int result = text.find("1-0") != std::string::npos   ? RESULT_WHITE_WINS
               : text.find("0-1") != std::string::npos ? RESULT_BLACK_WINS
                                                       : RESULT_DRAW;
  recordGameResult(engine, result);
  {
    GameAccess access(engine);
    if (engine.game.position.ply > 2 && frontEnd.winboard.saveGames == 1) writePgn(frontEnd);
  }
  endDeclaredGame(engine, result);
}

void nameCommand(ProtocolFrontEnd& frontEnd, const char* line) {
  char* opponentName = frontEnd.winboard.opponentName;
  char name[sizeof(WinBoardState::opponentName)];
  std::snprintf(name, sizeof(name), "%s", textAfterFirstWord(line).c_str());
  GameAccess access(frontEnd.engine);
  std::memcpy(opponentName, name, sizeof(name));
}

// The base time of "level": minutes, or minutes:seconds ("0:15"), maybe followed by
// characters that announce a later control ("25+5"), which are passed over. -1 when the
// word starts with no number.
int baseTimeSeconds(const std::string& word) {
  size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
  int minutes = 0, seconds = 0;
  if (digits == 0 || digits > 5 || !wordToInt(word.substr(0, digits), minutes)) return -1;
  if (digits < word.size() && word[digits] == ':') {
    size_t end = digits + 1;
    while (end < word.size() && std::isdigit(static_cast<unsigned char>(word[end]))) ++end;
    if (end == digits + 1 || end - digits > 3 || !wordToInt(word.substr(digits + 1, end - digits - 1), seconds))
      return -1;
  }
  return minutes * 60 + seconds;
}

// "level MOVES BASE INCREMENT": moves per control (0: the whole game), the base time and
// the increment in seconds. A figure that cannot be read leaves the clock's as it was;
// the game file then names no control.
void levelCommand(WinBoardClock& winboardClock, const std::vector<std::string>& words) {
  int moves = 0;
  double increment = 0;
  bool readMoves = words.size() > 1 && wordToInt(words[1], moves) && moves >= 0;
  int base = words.size() > 2 ? baseTimeSeconds(words[2]) : -1;
  // The increment may have a fraction ("0.5"); a day is more than any game adds a move.
  bool readIncrement = words.size() > 3 && wordToNumber(words[3], increment) && increment >= 0 && increment <= 86400;
  if (readMoves) winboardClock.levelMoves = moves;
  if (readIncrement) winboardClock.levelIncrement = static_cast<float>(increment);
  winboardClock.baseSeconds = readMoves && base >= 0 && readIncrement ? base : -1;
}

void pingCommand(Engine& engine, const std::vector<std::string>& words) {
  while (searchActive(engine)) {
    requestMoveNow(engine);
    sleepMs(50);
  }
  int number = 0;
  if (words.size() < 2 || !wordToInt(words[1], number)) number = 0;
  std::printf("pong %d\n", number);
  std::fflush(stdout);
}

// A spin option set by a WinBoard command ("memory", "cores"), from the command's number.
void setOptionFromWord(Engine& engine, const char* optionName, const std::vector<std::string>& words) {
  if (words.size() < 2) return;
  setOption(engine, optionName, words[1].c_str());
}

// The options xboard offers in its engine settings, with the ranges the UCI options
// announce: the strength limit, the opening book, and the table size and threads (which
// xboard may also set through "memory" and "cores", other interfaces only this way).
constexpr const char* WINBOARD_OPTIONS[] = {"UCI_LimitStrength", "UCI_Elo", "OwnBook", "Hash", "Threads"};

bool isWinBoardOption(const std::string& name) {
  for (const char* option : WINBOARD_OPTIONS)
    if (name == option) return true;
  return false;
}

void optionFeatureLines() {
  for (const char* name : WINBOARD_OPTIONS) {
    const EngineOption* option = findOption(name);
    if (option == nullptr) continue;
    int defaultValue, minimum, maximum;
    optionRange(*option, defaultValue, minimum, maximum);
    if (option->type == OptionType::CHECK)
      std::printf("feature option=\"%s -check %d\"\n", option->name, defaultValue);
    else
      std::printf("feature option=\"%s -spin %d %d %d\"\n", option->name, defaultValue, minimum, maximum);
  }
}

void featureLines() {
  std::printf("feature myname=\"%s\" name=1 setboard=1 ping=1\n", ENGINE_NAME);
  std::printf("feature variants=\"normal,fischerandom\"\n");
  std::printf("feature smp=1\n");
  std::printf("feature memory=1\n");
  // The engine analyses, reads its commands without being interrupted for them, and ends
  // its games on "quit" without being sent the termination signal.
  std::printf("feature analyze=1 sigint=0 sigterm=0\n");
  optionFeatureLines();
  std::printf("feature done=1\n");
  std::fflush(stdout);
}

// "option NAME=VALUE" (xboard's engine settings): a check comes as 0 or 1. Only the
// options the engine announced to xboard are set this way.
void optionCommand(Engine& engine, const char* line) {
  std::string text = textAfterFirstWord(line);
  size_t equals = text.find('=');
  if (equals == std::string::npos) return;
  std::string name = text.substr(0, equals), value = text.substr(equals + 1);
  if (!isWinBoardOption(name)) return;
  const EngineOption* option = findOption(name.c_str());
  if (option == nullptr) return;
  if (option->type == OptionType::CHECK) value = value == "1" ? "true" : value == "0" ? "false" : value;
  setOptionFromText(engine, *option, value.c_str());
}

}  // namespace

void announceMoveWinBoard(ProtocolFrontEnd& frontEnd, const EngineAnswer& answer) {
  const Engine& engine = frontEnd.engine;
  bool fischerRandom = frontEnd.winboard.fischerRandom != 0 || engine.options.chess960 != 0;
  char text[MOVE_TEXT_SIZE];
  // The castling files are the game's (the sink is told while the game is held).
  formatWinBoardMove(answer.played, answer.promotion, fischerRandom, text, engine.game.castling);
  std::printf("move %s\n", text);
  std::fflush(stdout);
}

namespace {

// The commands about the engine rather than the game: its settings, analysis, the
// interface's queries. False when the command is none of them.
bool engineCommand(ProtocolFrontEnd& frontEnd, const std::string& command, const std::vector<std::string>& words,
                   const char* line) {
  Engine& engine = frontEnd.engine;
  int number = 0;
  if (command == "name") {
    nameCommand(frontEnd, line);
  } else if (command == "protover") {
    featureLines();
  } else if (command == "post") {
    frontEnd.postThinking = 1;
  } else if (command == "nopost") {
    frontEnd.postThinking = 0;
  } else if (command == "hard") {
    engine.behaviour.pondersAfterMove = 1;
  } else if (command == "easy") {
    engine.behaviour.pondersAfterMove = 0;
  } else if (command == "quit") {
    frontEnd.outputEnabled = 0;
    std::fflush(stdout);
    std::_Exit(0);
  } else if (command == "evaluate") {
    Position copy;
    {
      GameAccess access(engine);
      copy = engine.game.position;
    }
    // Evaluated apart from the search, which may be running: no shared cache or scratch.
    EvalSettings settings{engine.options.chess960 != 0};
    std::printf("Evaluation: %d\n", static_cast<int>(evaluateApart(copy, -30000, 30000, settings)));
    std::fflush(stdout);
  } else if (command == "analyze") {
    playNeitherSide(engine, false);
    frontEnd.winboard.analysing = 1;
    startAnalysis(engine);
  } else if (command == "exit") {
    // "exit" leaves analysis: the analysis ends and the engine waits in force mode.
    if (frontEnd.winboard.analysing) {
      frontEnd.winboard.analysing = 0;
      playNeitherSide(engine, true);
    }
  } else if (command == ".") {
    GameAccess access(engine);
    printProgress(frontEnd, false);
  } else if (command == "ping") {
    pingCommand(engine, words);
  } else if (command == "memory") {
    setOptionFromWord(engine, "Hash", words);
  } else if (command == "option") {
    optionCommand(engine, line);
  } else if (command == "cores") {
    // "cores 0" names no usable number of threads: it is ignored.
    if (words.size() > 1 && wordToInt(words[1], number) && number >= 1) setOptionFromWord(engine, "Threads", words);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void handleWinBoardLine(ProtocolFrontEnd& frontEnd, const char* line) {
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) return;
  Engine& engine = frontEnd.engine;
  WinBoardState& state = frontEnd.winboard;
  WinBoardClock& winboardClock = state.clock;
  const std::string& command = words[0];
  int number = 0;
  double value = 0;
  if (command == "time") {
    if (words.size() > 1 && wordToNumber(words[1], value))
      winboardClock.timeLeftCentiseconds = static_cast<float>(value);
  } else if (command == "force") {
    state.analysing = 0;
    playNeitherSide(engine, true);
  } else if (looksLikeMove(command)) {
    pauseAnalysis(frontEnd);
    playUserMove(engine, command.c_str(), currentLimits(winboardClock));
    resumeAnalysis(frontEnd);
  } else if (command == "go") {
    goCommand(frontEnd);
  } else if (command == "setboard") {
    pauseAnalysis(frontEnd);
    if (engine.activity == SearchActivity::THINKING) stopSearch(engine);
    std::string fen = textAfterFirstWord(line);
    newGameFromFen(engine, fen.c_str(), static_cast<int>(fen.size()));
    resumeAnalysis(frontEnd);
  } else if (command == "level") {
    levelCommand(winboardClock, words);
  } else if (command == "st") {
    if (words.size() > 1 && wordToInt(words[1], number)) winboardClock.secondsPerMove = number > 0 ? number : 0;
  } else if (command == "sd") {
    if (words.size() > 1 && wordToInt(words[1], number)) winboardClock.depth = number < 0 ? 0 : number;
  } else if (command == "new") {
    // A new game forgets the depth limit, the time per move and the variant of the last,
    // and ends an analysis (which would otherwise start again at the next change).
    state.analysing = 0;
    winboardClock.depth = NO_DEPTH_LIMIT;
    winboardClock.secondsPerMove = 0;
    state.fischerRandom = 0;
    prepareNewGame(engine);
    frontEnd.outputEnabled = 1;
  } else if (command == "variant") {
    // The interface names the variant after "new"; the game file records Fischer Random.
    state.fischerRandom = words.size() > 1 && words[1] == "fischerandom" ? 1 : 0;
  } else if (command == "undo") {
    takeBack(frontEnd, 1);
  } else if (command == "remove") {
    takeBack(frontEnd, 2);
  } else if (command == "result") {
    resultCommand(frontEnd, line);
  } else if (command == "draw") {
    if (engineAcceptsDraw(engine)) {
      std::printf("offer draw\n");
      std::fflush(stdout);
    }
  } else if (command == "?") {
    requestMoveNow(engine);  // with the best move found so far
  } else {
    engineCommand(frontEnd, command, words, line);
  }
}
