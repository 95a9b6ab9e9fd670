#pragma once
// "korvane annotate": the game review on the command line. The games of PGN files are
// reviewed (control/review.h) by several engines at once, one game each, and written in
// the order of the input, each game whole, as PGN or JSON lines; a run can be split into
// shards (games K, K+N, K+2N, ...) on many machines and merged back into the bytes of the
// whole run, and an interrupted run resumed after its last whole game.

// Runs the mode with the command line's arguments (argv[1] is "annotate"); returns the
// exit code: 0 done, 1 an input or output that could not be used, 2 bad options.
int runAnnotate(int argc, char** argv);

// The text of "korvane annotate --help".
void printAnnotateUsage();
