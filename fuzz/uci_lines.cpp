// A sequence of UCI lines through the UCI handler, as an interface sends them after "uci":
// options, positions from FEN and moves, searches of every kind and their stops, in any
// order and with any words. Nothing may crash or hang, and after every line the game
// position is sound and no search is left running.

#include <cstdint>

#include "protocol/uci.h"
#include "protocol_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProtocolFrontEnd& frontEnd = fuzz::frontEndOnce();
  // As "uci" leaves it (its identification printed once, to /dev/null).
  identifyUci(frontEnd);
  // Every input starts a new game from the start position with the options at their
  // defaults (the ones the input may set).
  for (const char* line : {"setoption name MultiPV value 1", "setoption name UCI_LimitStrength value false",
                           "setoption name UCI_Chess960 value false", "setoption name Ponder value false",
                           "setoption name OwnBook value true", "ucinewgame", "position startpos"}) {
    handleUciLine(frontEnd, line);
  }
  for (const std::string& line : fuzz::protocolLines(data, size)) {
    handleUciLine(frontEnd, line.c_str());
    fuzz::settle(frontEnd, handleUciLine, "stop", line);
  }
  return 0;
}
