#pragma once
// The engine's standard input: one line at a time, each handed to the protocol in use.

struct ProtocolFrontEnd;

// Reads standard input line by line until its end or "quit", hands each line to the
// front end's protocol, and ends the process with exit code 0.
int inputLoop(ProtocolFrontEnd& frontEnd);
// The line the engine greets its interface with as it starts, before it is spoken to: its
// name and version, as other engines print theirs. Some interfaces wait for a first line
// before they send anything; both protocols pass over a line they do not know.
void printBanner();
