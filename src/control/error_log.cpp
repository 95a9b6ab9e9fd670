#include <cstdio>
#include <cstdlib>

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "movegen/make_move.h"

// A move that would capture a king means the search met a position that cannot arise.
// Leave a trace of it and end the process.
void logImpossiblePosition(const Position& position, Move move) {
  searchInputs.outputEnabled = 0;
  if (std::FILE* log = std::fopen("errorlog.txt", "a")) {
    char gameFen[96], fen[96];
    writeFen(engine.gamePosition, gameFen);
    writeFen(position, fen);
    std::fprintf(log, "GameBoard: %s \n", gameFen);
    std::fprintf(log, "Move (%d), Invalid Position in search: %s \n", static_cast<int>(move), fen);
    std::fclose(log);
  }
  std::fflush(stdout);
  std::_Exit(2);
}
