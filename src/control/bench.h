#pragma once
// A fixed benchmark: a list of varied positions searched one after another to a fixed
// depth from a cleared table. The node count of one thread is the search's signature: a
// change that should not alter the search must leave it unchanged.

// depth 0 searches to the standard depth (the one the signature is recorded for); a
// smaller depth gives a shorter run of the same positions, for profiling, and a larger
// one a longer run. threads > 1 searches each position with that many threads (the node
// total then varies from run to run). The time of each position and of the run is printed.
int runBench(int depth = 0, int threads = 1);

// The benchmark's positions, as FEN.
const char* const* benchPositions(int& count);
