// A sequence of WinBoard lines through the WinBoard handler: the protocol version and its
// features, new games and set-up positions, the opponent's moves, clocks and levels, force,
// analysis, undo and remove, results and draw offers, in any order and with any words.
// Nothing may crash or hang, and after every line the game position is sound and no
// search is left running.

#include <cstdint>

#include "protocol/winboard.h"
#include "protocol_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProtocolFrontEnd& frontEnd = fuzz::frontEndOnce();
  for (const char* line : {"xboard", "protover 2", "option UCI_LimitStrength=0", "easy", "new", "force"}) {
    handleWinBoardLine(frontEnd, line);
    fuzz::settle(frontEnd, handleWinBoardLine, "?", line);
  }
  for (const std::string& line : fuzz::protocolLines(data, size)) {
    // "uci" would switch the engine to the other protocol for good.
    if (line.compare(0, 3, "uci") == 0) continue;
    handleWinBoardLine(frontEnd, line.c_str());
    fuzz::settle(frontEnd, handleWinBoardLine, "?", line);
  }
  return 0;
}
