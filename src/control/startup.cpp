/*
 * Brings the process and its engines up and down. Shared tables load once behind a once-flag; each
 * engine then gets its search pool, hash table, event handler and search thread, in that order,
 * and ending it undoes this from the thread backwards. The argument readers supply the hash size
 * that start-up takes.
 */
#include "control/startup.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "bitbase/bitbase.h"
#include "board/keys.h"
#include "book/book.h"
#include "control/decisions.h"
#include "control/engine.h"
#include "control/events.h"
#include "control/game.h"
#include "control/search_thread.h"
#include "control/time_control.h"
#include "eval/tables.h"
#include "movegen/geometry.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"

namespace {

// The opening book's file, read from the working directory or beside the executable.
constexpr const char* BOOK_FILE_NAME = "TestBook.obk";

// The number after "-H" in an argument, when there is one.
bool readHashArgument(const char* argument, int& megabytes) {
  const char* at = std::strstr(argument, "-H");
  // "-H64" gives 64 and "-H64x" does too, while "-Hx" converts nothing and counts as no match.
  return at != nullptr && std::sscanf(at + 2, "%d", &megabytes) == 1;
}

}  // namespace

void initEngineTables() {
  initHashRandoms();
  initGeometry();
  buildEvaluationTables();
}

void loadSharedData() {
  static std::once_flag loaded;
  // Engines starting at the same time on different threads wait here until the first caller has
  // finished loading.
  std::call_once(loaded, [] {
    loadBitbases();
    initEngineTables();
    // Without the book file, or without memory for its table, every position is searched.
    loadBook(BOOK_FILE_NAME);
  });
}

int hashMegabytesFromArguments(int argc, char** argv) {
  int megabytes = 0;
  for (int i = 0; i < argc; ++i) {
    int value = 0;
    // The last match wins: "-H64 -H128" gives 128.
    if (argv[i] != nullptr && readHashArgument(argv[i], value)) megabytes = value;
  }
  return megabytes;
}

bool isEngineArgument(const char* argument) {
  int value = 0;
  return argument != nullptr && readHashArgument(argument, value);
}

void startEngine(Engine& engine, int hashMegabytes) {
  loadSharedData();
  openSearchPool(engine.search);
  setHashSize(engine.search.table, DEFAULT_HASH_MEGABYTES);
  // Zero or a negative size leaves the default in place.
  if (hashMegabytes > 0) setHashSize(engine.search.table, hashMegabytes);
  installSearchEventHandler(engine);
  startSearchThread(engine);
}

void endEngine(Engine& engine) {
  // The thread goes first, so no search is still using the pool when it closes.
  stopSearchThread(engine);
  closeSearchPool(engine.search);
}

void prepareNewGame(Engine& engine) {
  newGame(engine);
  GameAccess access(engine);
  resetSearchPlan(engine);
  engine.game.result = RESULT_IN_PROGRESS;
  engine.opponentSide = WHITE;
  engine.decisions.drawAcceptable = 0;
}
