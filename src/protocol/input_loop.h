#pragma once
// The engine's standard input: one line at a time, each handed to the protocol in use.

// Reads standard input line by line until its end or "quit", and ends the process with
// exit code 0.
int inputLoop();
