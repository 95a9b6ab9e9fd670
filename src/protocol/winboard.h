#pragma once
// The WinBoard (xboard) protocol: the command handler the engine starts in, and the
// line that announces the engine's move.

// Handles one input line in WinBoard mode.
void handleWinBoardLine(const char* line);
// "move <text>" with the game record's text of the move just played.
void announceMoveWinBoard();

// What the game file records of a WinBoard game: the control of the last "level" (the
// base time -1 when unknown) and whether "variant fischerandom" named a Fischer Random game.
struct WinBoardGameInfo {
  int levelMoves;
  int baseSeconds;
  int incrementSeconds;
  bool fischerRandom;
};
WinBoardGameInfo winboardGameInfo();
