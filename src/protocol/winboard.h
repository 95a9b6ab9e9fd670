#pragma once
// The WinBoard (xboard) protocol: the command handler the engine starts in, and the
// line that announces the engine's move.

#include "control/events.h"

struct ProtocolFrontEnd;

// Handles one input line in WinBoard mode.
void handleWinBoardLine(ProtocolFrontEnd& frontEnd, const char* line);
// "move <text>" for the move the engine has just played, in coordinates.
void announceMoveWinBoard(ProtocolFrontEnd& frontEnd, const EngineAnswer& answer);
