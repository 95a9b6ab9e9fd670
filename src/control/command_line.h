#pragma once
// The command line: the tools it runs instead of the engine ("perft", "bench",
// "evalbench", "makebook", "bitbases", "annotate"), "--help" and "--version", and a word on the
// error output for each argument the engine does not know.

// Runs the tool or answer the arguments name and returns its exit code; -1 when they
// name none (the engine starts then).
int runCommandLineMode(int argc, char** argv);
// Names on the error output each argument that is neither a mode nor one the engine
// reads; interfaces may pass arguments of their own, so the engine starts all the same.
void warnAboutUnknownArguments(int argc, char** argv);
// The text of "--help".
void printUsage();
