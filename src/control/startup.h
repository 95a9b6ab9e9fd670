#pragma once
// Start-up in a fixed order: once per process the tables every engine reads (keys,
// geometry, the evaluation's tables, the bitbases and the book file), then each engine
// on its own; and the reset of a new game in an engine.

struct Engine;

// The engine's name and version, as the protocols and the command line give them.
constexpr const char* ENGINE_NAME = "Korvane 2.960r";
constexpr const char* ENGINE_AUTHORS = "Orlan & Pettiver";

// The tables every use of the engine needs: the hash keys' random numbers, the board
// geometry and the evaluation's tables.
void initEngineTables();
// Everything the engines of a process share, read-only once it is loaded: the tables
// above, the endgame bitbases and the opening book file. Once per process, before the
// first engine starts; later calls do nothing.
void loadSharedData();
// Brings one engine up: its transposition table (hashMegabytes, or the option's default
// when 0), its search threads, the handler of its search's events, its search thread.
void startEngine(Engine& engine, int hashMegabytes = 0);
// Stops the engine's search and ends its threads, and gives its table back. The record
// can then be destroyed.
void endEngine(Engine& engine);
// The reset before the first command and for WinBoard "new": a new game in which the
// engine plays Black, with the default depth and time budget.
void prepareNewGame(Engine& engine);
// The hash size named by "-H<megabytes>" in any argument, or 0 when none names one.
int hashMegabytesFromArguments(int argc, char** argv);
// True when the argument is one the engine itself reads ("-H<megabytes>").
bool isEngineArgument(const char* argument);
