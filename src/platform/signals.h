#pragma once
// The signals an interface may send. WinBoard interfaces may send the interrupt signal to
// tell an engine that a command is coming; the engine reads its commands anyway, so the
// signal is ignored. The termination signal ends the engine, as interfaces that end their
// engines that way expect, but never in the middle of writing a file people keep: a write
// in progress is finished first, then the engine ends.

void ignoreInterruptSignal();

// The termination signal ends the process, as it would by default, except while a
// protected write is in progress: it then ends the process as soon as the last such write
// is done. Called once, before the process makes any other thread (a thread of its own
// takes the signal, which every other thread leaves blocked).
void endOnTerminationSignal();
// The same for a tool that reads no commands: the interrupt signal (Ctrl-C) ends it too,
// the same way. Instead of endOnTerminationSignal, never beside it.
void endOnInterruptOrTerminationSignal();

// Marks a write of a kept file (a game appended to the game file, a book or a bitbase
// replaced). Writes may nest and may run on several threads; each begin has its end.
void beginProtectedWrite();
void endProtectedWrite();
