#pragma once
// The strength limit: the node rate a limited search may use for an Elo on the public
// scale, measured in games against a reference opponent and scaled by this machine's
// speed, so that an Elo plays about as strong on a fast machine as on a slow one.

// Leaves a second this machine's move generator counts (the perft of the starting
// position), measured once, at the first call.
double machinePerftRate();

// The node rate (nodes a second) a search limited to elo may use on this machine; from
// strongestElo (the most the option offers) upwards the limit is off in effect.
int limitedNodeRate(int elo, int strongestElo);
