#pragma once
// The WinBoard (xboard) protocol: the command handler the engine starts in, and the
// line that announces the engine's move.

// Handles one input line in WinBoard mode.
void handleWinBoardLine(const char* line);
// "move <text>" with the game record's text of the move just played.
void announceMoveWinBoard();
