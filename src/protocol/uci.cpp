#include "protocol/uci.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/engine_state.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "control/strength.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "protocol/command_words.h"
#include "protocol/move_text.h"

namespace {

// A "go ponder" or "go infinite" is outstanding: "stop" must answer it even if its search
// has already ended.
std::atomic<int> uciPondering{0};
// A "go" has not had its "bestmove" yet. The search thread answers it when its search
// ends, the input thread when "stop" comes first: whoever takes the flag answers.
std::atomic<int> bestMoveOwed{0};

bool isGoKeyword(const std::string& word) {
  static const char* const KEYWORDS[] = {"wtime", "btime",    "winc",     "binc",   "movestogo",   "depth",
                                         "nodes", "movetime", "infinite", "ponder", "searchmoves", "mate"};
  for (const char* keyword : KEYWORDS)
    if (word == keyword) return true;
  return false;
}

// The limits of a "go" line. A keyword without a readable number is left out; the moves
// after "searchmoves" are kept as text in searchMoves.
SearchLimits readGoLine(const std::vector<std::string>& words, std::vector<std::string>& searchMoves) {
  SearchLimits limits;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string next = i + 1 < words.size() ? words[i + 1] : std::string();
    double number = 0;
    int value = 0;
    bool clock = wordToNumber(next, number);
    int milliseconds = static_cast<int>(std::fmax(-2.0e9, std::fmin(2.0e9, number)));
    if (word == "infinite") {
      limits.infinite = true;
    } else if (word == "ponder") {
      limits.ponder = true;
    } else if (word == "searchmoves") {
      while (i + 1 < words.size() && !isGoKeyword(words[i + 1])) searchMoves.push_back(words[++i]);
    } else if (word == "wtime" && clock) {
      limits.whiteMs = milliseconds;
    } else if (word == "btime" && clock) {
      limits.blackMs = milliseconds;
    } else if (word == "winc" && wordToInt(next, value)) {
      limits.whiteIncrementMs = value;
    } else if (word == "binc" && wordToInt(next, value)) {
      limits.blackIncrementMs = value;
    } else if (word == "movestogo" && wordToInt(next, value)) {
      limits.movesToGo = value > 0 ? value : 0;
    } else if (word == "depth" && wordToInt(next, value)) {
      limits.depth = value < 0 ? 0 : value;
    } else if (word == "nodes" && wordToInt(next, value)) {
      limits.nodes = value > 0 ? value : 0;
    } else if (word == "movetime" && wordToInt(next, value)) {
      limits.moveTimeMs = value > 0 ? value : 0;
    } else if (word == "mate" && wordToInt(next, value)) {
      limits.mate = value > 0 ? value : 0;
    }
  }
  return limits;
}

// The legal moves of position that the texts name, in UCI notation; a text that names no
// legal move is dropped.
void resolveSearchMoves(const Position& position, const std::vector<std::string>& texts, SearchLimits& limits) {
  LegalMoveList legal;
  listLegalMoves(position, legal, true);
  for (const std::string& text : texts) {
    for (int i = 0; i < legal.count && limits.searchMoveCount < MAX_SEARCH_MOVES; ++i) {
      char written[MOVE_TEXT_SIZE];
      int n = formatMove(legal.moves[i], written, UCI_STYLE);
      while (n > 0 && written[n - 1] == ' ') written[--n] = '\0';
      if (text == written) {
        limits.searchMoves[limits.searchMoveCount++] = legal.moves[i];
        break;
      }
    }
  }
}

void goCommand(const std::vector<std::string>& words) {
  std::vector<std::string> searchMoves;
  SearchLimits limits = readGoLine(words, searchMoves);
  // A new "go" while a search still runs: that search ends first (and answers its own
  // "go" if that is still owed).
  if (searchActive()) stopSearch();
  if (!searchMoves.empty()) {
    GameAccess access;
    resolveSearchMoves(game.position, searchMoves, limits);
  }
  uciPondering = limits.infinite || limits.ponder ? 1 : 0;
  bestMoveOwed = 1;
  startGo(limits, false);
}

void ponderHitCommand() {
  // Only a "go ponder" can be hit; a stray "ponderhit" changes nothing.
  if (!uciPondering || engine.opponentSide == NEITHER_SIDE) return;
  uciPondering = 0;
  // The interface has already played the expected move on the game position, which the
  // ponder search started from: the search now runs against the clock.
  if (hitPonderSearch()) return;
  // The ponder search has already ended by itself: once the thread is done with it, a
  // timed search answers the "go".
  waitUntilIdle();
  if (bestMoveOwed) requestSearch(EngineRequest::PLAY);
}

void stopCommand() {
  playNeitherSide(true);
  GameAccess access;
  printBestMove(answerFor(game.position, NO_MOVE));
  uciPondering = 0;
}

void positionCommand(const char* line) {
  // A new position ends any search still running; it must not start again by itself.
  if (searchActive()) playNeitherSide(true);
  const std::vector<std::string> words = splitWords(line);
  bool startpos = words.size() > 1 && words[1] == "startpos";
  if (startpos) {
    newGame();
    queensideRookFile = 0;
    kingFile = 4;
    kingsideRookFile = 7;
  }
  for (const std::string& word : words)
    if (word == "ucinewgame") {
      newGame();
      queensideRookFile = -1;
      kingFile = -1;
      kingsideRookFile = -1;
    }
  // The FEN runs from after "fen" to "moves" (or the end of the line).
  std::string text = withoutLineEnd(line);
  size_t movesAt = std::string::npos;
  for (size_t at = text.find("moves"); at != std::string::npos; at = text.find("moves", at + 1)) {
    bool wordStart = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
    bool wordEnd = at + 5 == text.size() || text[at + 5] == ' ' || text[at + 5] == '\t';
    if (wordStart && wordEnd) {
      movesAt = at;
      break;
    }
  }
  if (words.size() > 1 && words[1] == "fen") {
    size_t fenAt = text.find("fen") + 3;
    std::string fen = text.substr(fenAt, movesAt == std::string::npos ? std::string::npos : movesAt - fenAt);
    newGameFromFen(fen.c_str(), static_cast<int>(fen.size()));
  }
  if (movesAt == std::string::npos) return;
  for (const std::string& move : splitWords(text.c_str() + movesAt + 5)) playGameMoveText(move.c_str());
}

// "setoption name NAME [value VALUE]": the name runs up to the word "value" (its words
// joined by single spaces), the value to the end of the line, spaces included.
void setOptionCommand(const char* line) {
  const std::vector<std::string> words = splitWords(line);
  if (words.size() < 3 || words[1] != "name") return;
  std::string name;
  size_t i = 2;
  for (; i < words.size() && words[i] != "value"; ++i) name += (name.empty() ? "" : " ") + words[i];
  std::string value;
  if (i < words.size()) {
    std::string text = withoutLineEnd(line);
    // The value starts after the first word "value" that follows the name.
    size_t at = text.find(" value");
    while (at != std::string::npos && at + 6 < text.size() && text[at + 6] != ' ' && text[at + 6] != '\t')
      at = text.find(" value", at + 1);
    if (at != std::string::npos) {
      value = text.substr(std::min(at + 7, text.size()));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    }
  }
  if (const EngineOption* option = findOption(name.c_str())) setOptionFromText(*option, value.c_str());
}

void printOption(const EngineOption& option) {
  int defaultValue, minimum, maximum;
  optionRange(option, defaultValue, minimum, maximum);
  switch (option.type) {
    case OptionType::SPIN:
      std::printf("option name %s type spin default %d min %d max %d\n", option.name, defaultValue, minimum, maximum);
      break;
    case OptionType::CHECK:
      std::printf("option name %s type check default %s\n", option.name, defaultValue ? "true" : "false");
      break;
    case OptionType::BUTTON: std::printf("option name %s type button\n", option.name); break;
  }
}

}  // namespace

void identifyUci() {
  // A second "uci" changes nothing.
  if (engine.uciMode) return;
  engine.uciMode = 1;
  // The game is what the last "position" command set up; the engine's move only answers.
  engine.playsIntoGame = 0;
  engine.postThinking = 1;
  measuredMaxElo();
  std::printf("id name %s\n", ENGINE_NAME);
  std::printf("id author %s\n", ENGINE_AUTHORS);
  int count = 0;
  const EngineOption* options = engineOptions(count);
  for (int i = 0; i < count; ++i) {
    printOption(options[i]);
    // A measured default is the value in use until the interface sets another.
    if (options[i].measured) {
      int defaultValue, minimum, maximum;
      optionRange(options[i], defaultValue, minimum, maximum);
      options[i].apply(defaultValue);
    }
  }
  std::printf("uciok\n");
  std::fflush(stdout);
}

void handleUciLine(const char* line) {
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) return;
  const std::string& command = words[0];
  if (command == "uci") {
    identifyUci();
  } else if (command == "isready") {
    std::printf("readyok\n");
    std::fflush(stdout);
  } else if (command == "go") {
    goCommand(words);
  } else if (command == "ponderhit") {
    ponderHitCommand();
  } else if (command == "stop") {
    stopCommand();
  } else if (command == "quit") {
    engine.quitRequested = 1;
  } else if (command == "position") {
    positionCommand(line);
  } else if (command == "setoption") {
    setOptionCommand(line);
  }
}

void printBestMove(const EngineAnswer& answer) {
  if (bestMoveOwed.exchange(0) == 0) return;
  if (answer.best == NO_MOVE) {
    // Mated or stalemated: there is nothing to play.
    std::printf("bestmove (none)\n");
    std::fflush(stdout);
    return;
  }
  char bestText[MOVE_TEXT_SIZE], replyText[MOVE_TEXT_SIZE + 8] = "";
  formatMove(answer.best, bestText, UCI_STYLE);
  if (answer.ponder != NO_MOVE) {
    char text[MOVE_TEXT_SIZE];
    formatMove(answer.ponder, text, UCI_STYLE);
    std::snprintf(replyText, sizeof(replyText), "ponder %s", text);
  }
  std::printf("bestmove %s %s\n", bestText, replyText);
  std::fflush(stdout);
}
