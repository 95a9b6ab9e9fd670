#pragma once
// The process spine: start-up in a fixed order, the command-line option and the input
// loop that hands each line to the active protocol.

// Brings every subsystem up: bitbases, geometry and evaluation tables, hash keys, the
// transposition table, the book, the events and the search thread.
void engineStartup();
// Reads standard input line by line until end of input or "quit"; returns the exit code.
int inputLoop();
// Command-line modes for engine users: "perft DEPTH [FEN]" and "bench". Returns -1 when
// the arguments name no such mode, else the exit code.
int runCommandLineMode(int argc, char** argv);
