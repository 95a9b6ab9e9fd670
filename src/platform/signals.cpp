/*
 * Sets how the whole process reacts to SIGINT and SIGTERM.
 */
#include "platform/signals.h"

#include <csignal>

void ignoreInterruptSignal() { std::signal(SIGINT, SIG_IGN); }

void ignoreTerminationSignal(bool ignore) { std::signal(SIGTERM, ignore ? SIG_IGN : SIG_DFL); }
