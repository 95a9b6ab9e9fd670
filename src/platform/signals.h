#pragma once
// WinBoard interfaces may send the interrupt signal to tell an engine that a command is
// coming; the engine reads its commands anyway, so the signal is ignored.

void ignoreInterruptSignal();

// xboard follows "quit" with the termination signal straight away, which could end the
// engine while it still works through the commands sent before (a finished game being
// appended to the game file). A WinBoard engine ends on "quit" by itself, so the signal
// is ignored while the WinBoard protocol is spoken (ignore true); under UCI it keeps its
// usual effect (ignore false).
void ignoreTerminationSignal(bool ignore);
