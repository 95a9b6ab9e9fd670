#include "control/startup.h"
#include "protocol/input_loop.h"
#include "protocol/protocol_hooks.h"

int main(int argc, char** argv) {
  int mode = runCommandLineMode(argc, argv);
  if (mode >= 0) return mode;
  installProtocolHooks();
  engineStartup();
  applyCommandLineOptions(argc, argv);
  prepareNewGame();
  return inputLoop();
}
