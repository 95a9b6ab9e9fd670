#include "control/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitbase/bitbase.h"
#include "book/book.h"
#include "book/builder.h"
#include "control/book_search.h"
#include "movegen/fen.h"
#include "control/engine_state.h"
#include "control/game.h"
#include "control/search_thread.h"
#include "eval/eval_bench.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "movegen/validate.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "retrograde/bitbase_files.h"
#include "search/bench.h"
#include "search/hooks.h"
#include "board/keys.h"
#include "search/think.h"
#include "search/transposition.h"

namespace {

// The configuration defaults; nothing loads them from a file. The hash table's is the
// option's (control/options.cpp).
struct DefaultSettings {
  const char* opponentName;
  int incrementSeconds;
};
constexpr DefaultSettings DEFAULT_SETTINGS = {"Human", 5};

int runPerft(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: korvane perft DEPTH [FEN]\n");
    return 1;
  }
  int depth = std::atoi(argv[2]);
  char fen[512] = {0};
  if (argc > 3) {
    // The FEN may come as one argument or as its six fields.
    for (int i = 3; i < argc; ++i) {
      if (i > 3) std::strncat(fen, " ", sizeof(fen) - std::strlen(fen) - 1);
      std::strncat(fen, argv[i], sizeof(fen) - std::strlen(fen) - 1);
    }
  } else {
    std::strcpy(fen, START_FEN);
  }
  Position position;
  if (!parseFen(fen, static_cast<int>(std::strlen(fen)), position)) {
    std::printf("invalid FEN: %s\n", fen);
    return 1;
  }
  if (depth < 1 || depth > 20) {
    std::printf("depth must be 1 to 20\n");
    return 1;
  }
  long start = clockMs();
  uint64_t total = perftDivide(position, depth, [&](Move m, int piece, uint64_t n) {
    char text[8];
    perftMoveText(position, m, piece, text);
    std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
  });
  long elapsed = clockMs() - start;
  std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
  std::fprintf(stderr, "Time: %ld ms, %.0f nodes/second\n", elapsed,
               elapsed > 0 ? static_cast<double>(total) * 1000.0 / elapsed : 0.0);
  return 0;
}

}  // namespace

int runCommandLineMode(int argc, char** argv) {
  if (argc < 2) return -1;
  if (std::strcmp(argv[1], "perft") == 0) {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    return runPerft(argc, argv);
  }
  if (std::strcmp(argv[1], "bench") == 0) {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    loadBitbases();  // as the engine plays: the signature covers the shipped tables
    return runBench(argc > 2 ? std::atoi(argv[2]) : 0, argc > 3 ? std::atoi(argv[3]) : 1);
  }
  if (std::strcmp(argv[1], "evalbench") == 0) return runEvalBench();
  if (std::strcmp(argv[1], "makebook") == 0) {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    return runMakeBook(argc, argv, bookBuilderSearch);
  }
  if (std::strcmp(argv[1], "bitbases") == 0) {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    return runBitbaseCommand(argc, argv);
  }
  return -1;
}

int hashMegabytesFromArguments(int argc, char** argv) {
  int megabytes = 0;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const char* at = std::strstr(argv[i], "-H");
    int value = 0;
    if (at != nullptr && std::sscanf(at + 2, "%d", &value) == 1) megabytes = value;
  }
  return megabytes;
}

void engineStartup() {
  // The configuration defaults.
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "%s", DEFAULT_SETTINGS.opponentName);
  engine.incrementSeconds = DEFAULT_SETTINGS.incrementSeconds;
  engineSettings = EngineSettings{};
  searchInputs.resignEnabled = 1;
  searchInputs.drawOffersEnabled = 1;
  searchInputs.outputEnabled = 1;
  ignoreInterruptSignal();
  ignoreTerminationSignal(true);  // the engine starts out speaking WinBoard
  setErrorLogGame(&engine.gamePosition);

  loadBitbases();
  initGeometry();
  buildEvaluationTables();
  // The search's stacks start as off-board bytes, like its position.
  initSearchStacks();
  initHashRandoms();
  setHashSize(DEFAULT_HASH_MEGABYTES);
  // Without the book file, or without memory for its table, every position is searched.
  pickBookMoveHook = loadBook(engineSettings.bookFileName) ? pickBookMove : nullptr;

  // The thinking reports are the protocols' (installProtocolHooks); the rest is ours.
  announceMoveHook = announceMove;
  gameOverHook = settleGameEnd;
  setInterruptibleHook = setInterruptible;
  recordMoveHook = recordMoveOnAnyThread;
  startSearchThread();
}

void prepareNewGame() {
  newGame();
  searchInputs.timeBudget = 2.6f;
  searchInputs.timeExtension = 2.0f;
  searchInputs.gameResult = RESULT_IN_PROGRESS;
  searchInputs.depthLimit = 28;
  searchInputs.outputEnabled = 1;
  searchInputs.opponentSide = WHITE;
  gameDecisions.drawAcceptable = 0;
}

void applyCommandLineOptions(int argc, char** argv) {
  if (int megabytes = hashMegabytesFromArguments(argc, argv)) setHashSize(megabytes);
}
