#pragma once
// The Universal Chess Interface: identification and options, "position", "go" with its
// limits, "stop", "ponderhit", and the "bestmove" answer.

#include "board/position.h"
#include "control/events.h"
#include "movegen/move.h"

struct ProtocolFrontEnd;

// Switches the front end to UCI for good and prints the identification and the options.
void identifyUci(ProtocolFrontEnd& frontEnd);
// Handles one input line in UCI mode, and the line "uci" that switches to it.
void handleUciLine(ProtocolFrontEnd& frontEnd, const char* line);
// Answers the outstanding "go" once, with the answer's best move and expected reply.
void printBestMove(ProtocolFrontEnd& frontEnd, const EngineAnswer& answer);
