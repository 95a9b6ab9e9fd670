#pragma once
// Calls from engine control up to the protocol in use: the line that tells the interface
// the engine's move, and the line that says how the game ended. The protocol side installs
// them at start-up (installProtocolHooks); a hook left at nullptr prints nothing.

#include "board/position.h"
#include "control/game.h"
#include "movegen/move.h"

// The engine's move played from position: UCI "bestmove" (NO_MOVE: the answer to a "go"
// that played nothing) or the WinBoard move line.
extern void (*printMoveHook)(const Position& position, Move played);
// The result lines for a game that is over ("1-0 {White Mates}", ...).
extern void (*printGameEndHook)(const GameEnd& end);
