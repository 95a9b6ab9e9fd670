#include "protocol/input_loop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/startup.h"
#include "protocol/command_words.h"
#include "protocol/front_end.h"
#include "protocol/uci.h"
#include "protocol/winboard.h"

namespace {
// A line longer than this is no command of either protocol (a "position" with every move
// of a very long game is a few tens of kilobytes): it is dropped whole.
constexpr size_t MAX_LINE_BYTES = size_t{4} << 20;

// Reads one whole line, however long, into line (its line feed kept). False at the end of
// the input. A line beyond MAX_LINE_BYTES is read to its end and comes back empty.
bool readLine(std::string& line) {
  line.clear();
  bool tooLong = false, any = false;
  for (int c = std::getc(stdin); c != EOF; c = std::getc(stdin)) {
    any = true;
    if (!tooLong) line.push_back(static_cast<char>(c));
    if (line.size() > MAX_LINE_BYTES) {
      tooLong = true;
      line.clear();
    }
    if (c == '\n') return true;
  }
  // The input ended: a last line without its line feed still counts.
  return any;
}
}  // namespace

void printBanner() {
  std::printf("%s by %s\n", ENGINE_NAME, ENGINE_AUTHORS);
  std::fflush(stdout);
}

int inputLoop(ProtocolFrontEnd& frontEnd) {
  std::string line;
  while (!frontEnd.quitRequested) {
    if (!readLine(line)) break;
    // Lines from Windows interfaces end in a carriage return as well.
    size_t n = line.size();
    if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') line.erase(n - 2, 1);
    // The line "uci" switches to UCI for good: from then on the UCI handler reads every line.
    if (frontEnd.uciMode || firstWord(line.c_str()) == "uci")
      handleUciLine(frontEnd, line.c_str());
    else
      handleWinBoardLine(frontEnd, line.c_str());
  }
  frontEnd.outputEnabled = 0;
  std::fflush(stdout);
  // The search thread is never joined: the process simply ends with it.
  std::_Exit(0);
}
