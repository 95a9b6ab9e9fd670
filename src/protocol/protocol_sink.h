#pragma once
// The protocols' sink for their engine's events: each event printed the way the protocol
// in use (UCI or WinBoard) prints it.

struct ProtocolFrontEnd;

// Makes the sink the front end's engine tells its events to.
void installProtocolSink(ProtocolFrontEnd& frontEnd);
