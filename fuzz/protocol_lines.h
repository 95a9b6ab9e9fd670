#pragma once
// What the two protocol targets share: the engine started once as the executable starts
// it (its printing going to /dev/null), and an input read as the lines an interface sends,
// each handed to the protocol's handler the way the input loop hands it.
//
// So that an input runs in milliseconds and the next one finds the engine as this one
// left it, not still thinking: after each line a search that runs is stopped the way the
// interface stops it ("stop", "?") and then, if it still runs (a ponder or an analysis),
// aborted, and the target waits until the search thread is idle. Lines that would end the
// process ("quit") or size the tables or the threads ("memory", "cores", "setoption" or
// WinBoard's "option" naming Hash or Threads) are left out: they would measure the allocator, not the parser.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/engine.h"
#include "control/game.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "fuzz_support.h"
#include "movegen/attacks.h"
#include "protocol/command_words.h"
#include "protocol/front_end.h"

namespace fuzz {

constexpr size_t MAX_LINES = 48;
constexpr size_t MAX_LINE_BYTES = 512;

// The protocols' front end the target drives, started once (its printing going to
// /dev/null).
inline ProtocolFrontEnd& frontEndOnce() {
  static ProtocolFrontEnd* frontEnd = [] {
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    auto* made = new ProtocolFrontEnd();
    startProtocolFrontEnd(*made, 0);
    // Finished WinBoard games would be appended to the game file in the working folder.
    made->winboard.saveGames = 0;
    // The search thread is ended before the process is, or its handle's destructor aborts.
    std::atexit([] { stopSearchThread(frontEndOnce().engine); });
    return made;
  }();
  return *frontEnd;
}

inline std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The lines of the input, each without its line feed (a carriage return before it goes
// too, as the input loop drops it), the ones left out already dropped.
inline std::vector<std::string> protocolLines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size && lines.size() <= MAX_LINES; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else if (lines.back().size() < MAX_LINE_BYTES) {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<std::string> kept;
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string first = firstWord(line.c_str());
    std::string low = lowered(line);
    if (first == "quit" || first == "memory" || first == "cores") continue;
    bool sizing = low.find("hash") != std::string::npos || low.find("threads") != std::string::npos;
    if ((first == "setoption" || first == "option") && sizing) continue;
    kept.push_back(line);
  }
  return kept;
}

// After a line: no search left running, and the game position sound.
inline void settle(ProtocolFrontEnd& frontEnd, void (*handle)(ProtocolFrontEnd&, const char*), const char* stopLine,
                   const std::string& line) {
  Engine& engine = frontEnd.engine;
  if (searchActive(engine)) {
    handle(frontEnd, stopLine);
    stopSearch(engine);
  }
  waitUntilIdle(engine);
  // The thread marks itself idle before it lets go of the game: read both under the game.
  GameAccess access(engine);
  FUZZ_CHECK(!searchActive(engine), line);
  FUZZ_CHECK(positionIsConsistent(engine.game.position), line);
}

}  // namespace fuzz
