#include "control/command_line.h"
#include "control/startup.h"
#include "protocol/input_loop.h"
#include "protocol/protocol_sink.h"

int main(int argc, char** argv) {
  int mode = runCommandLineMode(argc, argv);
  if (mode >= 0) return mode;
  warnAboutUnknownArguments(argc, argv);
  installProtocolSink();
  engineStartup();
  applyCommandLineOptions(argc, argv);
  prepareNewGame();
  return inputLoop();
}
