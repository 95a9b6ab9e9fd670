#pragma once
// Wall-clock milliseconds since the process started. Every time measurement of the
// engine (budgets, node rates, reports) counts elapsed real time, not processor time.

long clockMs();
void sleepMs(int milliseconds);
