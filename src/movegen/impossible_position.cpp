#include <cstdio>
#include <cstdlib>

#include "movegen/fen.h"
#include "movegen/make_move.h"

namespace {
// The game the engine plays, named by engine control at start-up: the log names its
// position beside the one the search met.
const Position* gameForErrorLog = nullptr;
}  // namespace

void setErrorLogGame(const Position* game) { gameForErrorLog = game; }

// A move that would capture a king means the search met a position that cannot arise.
// Leave a trace of it and end the process.
void logImpossiblePosition(const Position& position, Move move) {
  std::fflush(stdout);
  if (std::FILE* log = std::fopen("errorlog.txt", "a")) {
    char gameFen[96] = "-", fen[96];
    if (gameForErrorLog != nullptr) writeFen(*gameForErrorLog, gameFen);
    writeFen(position, fen);
    std::fprintf(log, "GameBoard: %s \n", gameFen);
    std::fprintf(log, "Move (%d), Invalid Position in search: %s \n", static_cast<int>(move), fen);
    std::fclose(log);
  }
  std::_Exit(2);
}
