#pragma once
// The Universal Chess Interface: identification and options, "position", "go" with its
// limits, "stop", "ponderhit", and the "bestmove" answer.

#include "board/position.h"
#include "movegen/move.h"

#include "control/events.h"

// Switches to UCI for good and prints the identification and the options.
void identifyUci();
// Handles one input line in UCI mode, and the line "uci" that switches to it.
void handleUciLine(const char* line);
// Answers the outstanding "go" once, with the answer's best move and expected reply.
void printBestMove(const EngineAnswer& answer);
