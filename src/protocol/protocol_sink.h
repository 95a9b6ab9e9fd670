#pragma once
// The protocols' sink for engine control's events: each event printed the way the
// protocol in use (UCI or WinBoard) prints it. Installed once at start-up.
void installProtocolSink();
