#pragma once
// The strength limit, in one place: the node rate a limited search may use for an Elo on
// the public scale (measured in games against a reference opponent and scaled by this
// machine's speed, so that an Elo plays about as strong on a fast machine as on a slow
// one), the strongest Elo the option offers on this machine, and the pacing that holds a
// limited search to its rate by sleeping between its reports.

#include "search/request.h"

// Leaves a second this machine's move generator counts (the perft of the starting
// position): the one measurement of the machine's speed, made once, at the first call.
double machinePerftRate();

// The node rate (nodes a second) a search limited to elo may use on this machine; from
// strongestElo (the most the option offers) upwards the limit is off in effect.
int limitedNodeRate(int elo, int strongestElo);

// The strongest Elo the strength limit offers on this machine, from its speed.
int measuredMaxElo();

// The strength limit of the search in progress (engine control's search thread sets it
// as the search starts).
void setRunningStrength(const StrengthLimit& limit);
bool runningSearchIsLimited();

// The limiter, on the main search thread: sleeps in short steps until the search's node
// rate is back under the rate allowed, which starts at twice the target and falls to the
// target after 100 seconds. Returns at once when the clock runs out or a stop arrives.
void paceLimitedSearch();
