#include "control/command_line.h"
#include "control/startup.h"
#include "protocol/input_loop.h"
#include "protocol/protocol_sink.h"
#include "serve/serve.h"

#include <cstring>

int main(int argc, char** argv) {
  // The web page's server, a front end beside the protocols.
  if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return runServe(argc, argv);
  int mode = runCommandLineMode(argc, argv);
  if (mode >= 0) return mode;
  printBanner();
  warnAboutUnknownArguments(argc, argv);
  installProtocolSink();
  engineStartup();
  applyCommandLineOptions(argc, argv);
  prepareNewGame();
  return inputLoop();
}
