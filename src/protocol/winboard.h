#pragma once
// The WinBoard (xboard) protocol: the command handler the engine starts in, and the
// line that announces the engine's move.

#include "control/events.h"

// Handles one input line in WinBoard mode.
void handleWinBoardLine(const char* line);
// "move <text>" for the move the engine has just played, in coordinates.
void announceMoveWinBoard(const EngineAnswer& answer);

// What the game file records of a WinBoard game: the control of the last "level" (the
// base time -1 when unknown) and whether "variant fischerandom" named a Fischer Random game.
struct WinBoardGameInfo {
  int levelMoves;
  int baseSeconds;
  float incrementSeconds;
  bool fischerRandom;
};
WinBoardGameInfo winboardGameInfo();
