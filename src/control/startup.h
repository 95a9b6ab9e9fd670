#pragma once
// The process spine: start-up in a fixed order, the command-line modes and option.

// Brings every subsystem up: bitbases, geometry and evaluation tables, search stacks,
// hash keys, the transposition table, the opening book, the events and the search thread.
void engineStartup();
// Applies the command line's option: "-H<megabytes>" sets the hash size.
void applyCommandLineOptions(int argc, char** argv);
// Command-line modes for engine users: "perft DEPTH [FEN]", "bench" and "makebook ...".
// Returns -1 when the arguments name no such mode, else the exit code.
int runCommandLineMode(int argc, char** argv);
// The reset before the first command and for WinBoard "new": a new game in which the
// engine plays Black, with the default depth and time budget.
void prepareNewGame();
// The hash size named by "-H<megabytes>" in any argument, or 0 when none names one.
int hashMegabytesFromArguments(int argc, char** argv);
