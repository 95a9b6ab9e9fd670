#pragma once
// The process spine: start-up in a fixed order, the command-line option and the input
// loop that hands each line to the active protocol.

// Brings every subsystem up: bitbases, geometry and evaluation tables, search stacks,
// hash keys, the transposition table, the opening book, the events and the search thread.
void engineStartup();
// Applies the command line ("-H<megabytes>" sets the hash size), then reads standard
// input line by line until end of input or "quit", and ends the process with exit code 0.
int inputLoop();
// Command-line modes for engine users: "perft DEPTH [FEN]", "bench" and "makebook ...".
// Returns -1 when the arguments name no such mode (and keeps the arguments for
// inputLoop), else the exit code.
int runCommandLineMode(int argc, char** argv);
// The reset before the first command and for WinBoard "new": a new game in which the
// engine plays Black, with the default depth and time budget.
void prepareNewGame();
// The hash size named by "-H<megabytes>" in any argument, or 0 when none names one.
int hashMegabytesFromArguments(int argc, char** argv);
