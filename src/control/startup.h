#pragma once
// The engine's start-up in a fixed order, and the reset of a new game in it.

// The engine's name and version, as the protocols and the command line give them.
constexpr const char* ENGINE_NAME = "Korvane 2.960r";
constexpr const char* ENGINE_AUTHORS = "Orlan & Pettiver";

// The tables every use of the engine needs: the hash keys' random numbers, the board
// geometry and the evaluation's tables.
void initEngineTables();
// Brings every subsystem up: bitbases, geometry and evaluation tables, search stacks,
// hash keys, the transposition table, the opening book, the search's event handler and
// the search thread.
void engineStartup();
// Applies the command line's option: "-H<megabytes>" sets the hash size.
void applyCommandLineOptions(int argc, char** argv);
// The reset before the first command and for WinBoard "new": a new game in which the
// engine plays Black, with the default depth and time budget.
void prepareNewGame();
// The hash size named by "-H<megabytes>" in any argument, or 0 when none names one.
int hashMegabytesFromArguments(int argc, char** argv);
// True when the argument is one the engine itself reads ("-H<megabytes>").
bool isEngineArgument(const char* argument);
