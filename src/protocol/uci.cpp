#include "protocol/uci.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/engine.h"
#include "control/game.h"
#include "control/limits.h"
#include "control/options.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "control/strength.h"
#include "movegen/fen.h"
#include "movegen/legal.h"
#include "protocol/command_words.h"
#include "protocol/front_end.h"
#include "protocol/move_text.h"

namespace {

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
void resolveSearchMoves(const Position& position, const CastlingStyle& castling, const std::vector<std::string>& texts,
                        SearchLimits& limits) {
  LegalMoveList legal;
  listLegalMoves(position, legal, true);
  for (const std::string& text : texts) {
    for (int i = 0; i < legal.count && limits.searchMoveCount < MAX_SEARCH_MOVES; ++i) {
      char written[MOVE_TEXT_SIZE];
      int n = formatMove(legal.moves[i], written, UCI_STYLE, castling);
      while (n > 0 && written[n - 1] == ' ') written[--n] = '\0';
      if (text == written) {
        limits.searchMoves[limits.searchMoveCount++] = legal.moves[i];
        break;
      }
    }
  }
}

void goCommand(ProtocolFrontEnd& frontEnd, const std::vector<std::string>& words) {
  Engine& engine = frontEnd.engine;
  std::vector<std::string> searchMoves;
  SearchLimits limits = readGoLine(words, searchMoves);
  // A new "go" while a search still runs: that search ends first (and answers its own
  // "go" if that is still owed).
  if (searchActive(engine)) stopSearch(engine);
  if (!searchMoves.empty()) {
    GameAccess access(engine);
    CastlingStyle castling{engine.options.chess960 != 0, engine.game.castling};
    resolveSearchMoves(engine.game.position, castling, searchMoves, limits);
  }
  frontEnd.uci.pondering = limits.infinite || limits.ponder ? 1 : 0;
  frontEnd.uci.bestMoveOwed = 1;
  startGo(engine, limits, false);
}

void ponderHitCommand(ProtocolFrontEnd& frontEnd) {
  Engine& engine = frontEnd.engine;
  // Only a "go ponder" can be hit; a stray "ponderhit" changes nothing.
  if (!frontEnd.uci.pondering || engine.opponentSide == NEITHER_SIDE) return;
  frontEnd.uci.pondering = 0;
  // The interface has already played the expected move on the game position, which the
  // ponder search started from: the search now runs against the clock.
  if (hitPonderSearch(engine)) return;
  // The ponder search has already ended by itself: once the thread is done with it, a
  // timed search answers the "go".
  waitUntilIdle(engine);
  if (frontEnd.uci.bestMoveOwed) requestSearch(engine, EngineRequest::PLAY);
}

void stopCommand(ProtocolFrontEnd& frontEnd) {
  playNeitherSide(frontEnd.engine, true);
  // The answer, if one is still owed, comes through the sink like every other.
  answerNow(frontEnd.engine);
  frontEnd.uci.pondering = 0;
}

void positionCommand(ProtocolFrontEnd& frontEnd, const char* line) {
  Engine& engine = frontEnd.engine;
  // A new position ends any search still running; it must not start again by itself.
  if (searchActive(engine)) playNeitherSide(engine, true);
  const std::vector<std::string> words = splitWords(line);
  bool startpos = words.size() > 1 && words[1] == "startpos";
  // The standard start's castling files come with it; after "ucinewgame" the next
  // position's FEN names them.
  if (startpos) newGame(engine);
  for (const std::string& word : words)
    if (word == "ucinewgame") {
      newGame(engine);
      forgetCastlingFiles(engine);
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
    newGameFromFen(engine, fen.c_str(), static_cast<int>(fen.size()));
  }
  if (movesAt == std::string::npos) return;
  for (const std::string& move : splitWords(text.c_str() + movesAt + 5)) playGameMoveText(engine, move.c_str());
}

// "setoption name NAME [value VALUE]": the name runs up to the word "value" (its words
// joined by single spaces), the value to the end of the line, spaces included.
void setOptionCommand(Engine& engine, const char* line) {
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
  if (const EngineOption* option = findOption(name.c_str())) setOptionFromText(engine, *option, value.c_str());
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

void identifyUci(ProtocolFrontEnd& frontEnd) {
  // A second "uci" changes nothing.
  if (frontEnd.uciMode) return;
  frontEnd.uciMode = 1;
  // The game is what the last "position" command set up; the engine's move only answers,
  // and every "go" is answered, also one whose search played nothing.
  EngineBehaviour& behaviour = frontEnd.engine.behaviour;
  behaviour.playsIntoGame = 0;
  behaviour.answersEveryRequest = 1;
  behaviour.pondersAfterMove = 0;
  frontEnd.postThinking = 1;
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
      options[i].apply(frontEnd.engine, defaultValue);
    }
  }
  std::printf("uciok\n");
  std::fflush(stdout);
}

void handleUciLine(ProtocolFrontEnd& frontEnd, const char* line) {
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) return;
  const std::string& command = words[0];
  if (command == "uci") {
    identifyUci(frontEnd);
  } else if (command == "isready") {
    std::printf("readyok\n");
    std::fflush(stdout);
  } else if (command == "go") {
    goCommand(frontEnd, words);
  } else if (command == "ponderhit") {
    ponderHitCommand(frontEnd);
  } else if (command == "stop") {
    stopCommand(frontEnd);
  } else if (command == "quit") {
    frontEnd.quitRequested = 1;
  } else if (command == "position") {
    positionCommand(frontEnd, line);
  } else if (command == "setoption") {
    setOptionCommand(frontEnd.engine, line);
  }
}

void printBestMove(ProtocolFrontEnd& frontEnd, const EngineAnswer& answer) {
  if (frontEnd.uci.bestMoveOwed.exchange(0) == 0) return;
  if (answer.best == NO_MOVE) {
    // Mated or stalemated: there is nothing to play.
    std::printf("bestmove (none)\n");
    std::fflush(stdout);
    return;
  }
  // The castling files are the game's, which no search changes.
  CastlingStyle castling{frontEnd.engine.options.chess960 != 0, frontEnd.engine.game.castling};
  char bestText[MOVE_TEXT_SIZE], replyText[MOVE_TEXT_SIZE + 8] = "";
  formatMove(answer.best, bestText, UCI_STYLE, castling);
  if (answer.ponder != NO_MOVE) {
    char text[MOVE_TEXT_SIZE];
    formatMove(answer.ponder, text, UCI_STYLE, castling);
    std::snprintf(replyText, sizeof(replyText), "ponder %s", text);
  }
  std::printf("bestmove %s %s\n", bestText, replyText);
  std::fflush(stdout);
}
