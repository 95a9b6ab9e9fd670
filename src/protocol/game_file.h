#pragma once
// How a finished game is told: the result lines for the interface, and the PGN file of
// finished games.

#include "control/game.h"

constexpr const char* PGN_FILE_NAME = "WinboardGames.pgn";
constexpr const char* ENGINE_NAME = "Korvane 2.960r";

// Prints every result line that applies ("1-0 {White Mates}", ...), in a fixed order.
void printGameEnd(const GameEnd& end);
// Appends the game to the PGN file in the standard's export format (the seven tags and
// the others, the moves in SAN replayed from the record, the result); 1 on success, 0
// when the game cannot be written (the file then keeps no part of it, and the reason goes
// to the error output on one line).
int writePgn();
