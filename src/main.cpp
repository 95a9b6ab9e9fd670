#include "control/startup.h"

int main(int argc, char** argv) {
  int mode = runCommandLineMode(argc, argv);
  if (mode >= 0) return mode;
  engineStartup();
  return inputLoop();
}
