#pragma once
// WinBoard interfaces may send the interrupt signal to tell an engine that a command is
// coming; the engine reads its commands anyway, so the signal is ignored.

void ignoreInterruptSignal();
