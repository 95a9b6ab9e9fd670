#pragma once
// The Universal Chess Interface: identification and options, "position", "go" with its
// limits, "stop", "ponderhit", and the "bestmove" answer.

#include "board/position.h"
#include "movegen/move.h"

// Switches to UCI for good and prints the identification and the options.
void identifyUci();
// Handles one input line in UCI mode.
void handleUciLine(const char* line);
// Answers the outstanding "go" once. played is the move the engine has just made, with
// position the position after it; NO_MOVE means no move was played and position is the
// one the search started from: the best legal move of the last search is named then.
void printBestMoveFor(const Position& position, Move played);

// Sets the game position from FEN text (a new game); false leaves the game as it was.
bool setupFromFen(const char* text, int length);
