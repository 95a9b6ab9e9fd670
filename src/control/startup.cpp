#include "control/startup.h"

#include <cstdio>
#include <cstring>

#include "bitbase/bitbase.h"
#include "board/keys.h"
#include "book/book.h"
#include "control/decisions.h"
#include "control/engine_state.h"
#include "control/events.h"
#include "control/game.h"
#include "control/search_thread.h"
#include "control/time_control.h"
#include "eval/tables.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "platform/signals.h"
#include "search/think.h"
#include "search/transposition.h"

namespace {

// The configuration defaults; nothing loads them from a file. The hash table's is the
// option's (control/options.cpp).
struct DefaultSettings {
  const char* opponentName;
};
constexpr DefaultSettings DEFAULT_SETTINGS = {"Human"};

// The number after "-H" in an argument, when there is one.
bool readHashArgument(const char* argument, int& megabytes) {
  const char* at = std::strstr(argument, "-H");
  return at != nullptr && std::sscanf(at + 2, "%d", &megabytes) == 1;
}

}  // namespace

void initEngineTables() {
  initHashRandoms();
  initGeometry();
  buildEvaluationTables();
}

int hashMegabytesFromArguments(int argc, char** argv) {
  int megabytes = 0;
  for (int i = 0; i < argc; ++i) {
    int value = 0;
    if (argv[i] != nullptr && readHashArgument(argv[i], value)) megabytes = value;
  }
  return megabytes;
}

bool isEngineArgument(const char* argument) {
  int value = 0;
  return argument != nullptr && readHashArgument(argument, value);
}

void engineStartup() {
  // The configuration defaults.
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "%s", DEFAULT_SETTINGS.opponentName);
  engineSettings = EngineSettings{};
  engine.resignEnabled = 1;
  engine.drawOffersEnabled = 1;
  engine.outputEnabled = 1;
  ignoreInterruptSignal();
  // Interfaces end their engines with it; a game being written to the game file is
  // finished first.
  endOnTerminationSignal();
  setErrorLogGame(&game.position);

  loadBitbases();
  initEngineTables();
  // The search's stacks start as off-board bytes, like its position.
  initSearchStacks();
  setHashSize(DEFAULT_HASH_MEGABYTES);
  // Without the book file, or without memory for its table, every position is searched.
  loadBook(engineSettings.bookFileName);

  installSearchEventHandler();
  startSearchThread();
}

void prepareNewGame() {
  newGame();
  GameAccess access;
  resetSearchPlan();
  game.result = RESULT_IN_PROGRESS;
  engine.outputEnabled = 1;
  engine.opponentSide = WHITE;
  gameDecisions.drawAcceptable = 0;
}

void applyCommandLineOptions(int argc, char** argv) {
  if (int megabytes = hashMegabytesFromArguments(argc, argv)) setHashSize(megabytes);
}
