#include "control/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/fen.h"
#include "control/engine_state.h"
#include "movegen/attacks.h"
#include "movegen/geometry.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "search/keys.h"

namespace {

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
  if (!parseFen(fen, static_cast<int>(std::strlen(fen)), position, false)) {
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
    return runPerft(argc, argv);
  }
  return -1;
}

void engineStartup() {
  initGeometry();
  initHashRandoms();
}

int inputLoop() {
  static char line[8192];
  while (!engine.quitRequested) {
    if (std::fgets(line, sizeof(line), stdin) == nullptr) break;
  }
  engine.outputEnabled = 0;
  return 0;
}
