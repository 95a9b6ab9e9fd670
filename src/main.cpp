#include "book/openings.h"
#include "control/command_line.h"
#include "control/startup.h"
#include "platform/signals.h"
#include "protocol/front_end.h"
#include "protocol/input_loop.h"
#include "serve/serve.h"

#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  // The web page's server, a front end beside the protocols; it names the openings of its
  // games, and only it reads the list of them (reading it would add half again to the
  // start-up of an engine that never shows a name).
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) {
    // The list is keyed by the engine's position keys, whose tables must be there first
    // (read before them, every line had the same key and the page named no opening).
    loadSharedData();
    loadOpeningNames();
    return runServe(argc, argv);
  }
  int mode = runCommandLineMode(argc, argv);
  if (mode >= 0) return mode;
  printBanner();
  warnAboutUnknownArguments(argc, argv);
  // WinBoard interfaces may interrupt the engine before every command; interfaces end
  // their engines with the termination signal (a game being written to the game file is
  // finished first).
  ignoreInterruptSignal();
  endOnTerminationSignal();
  // The engine and the protocols' state, for the life of the process.
  auto frontEnd = std::make_unique<ProtocolFrontEnd>();
  startProtocolFrontEnd(*frontEnd, hashMegabytesFromArguments(argc, argv));
  return inputLoop(*frontEnd);
}
