#pragma once
// The search threads. The main search thread is engine control's; beside it, helper
// threads search the same root with the same transposition table, each on its own
// worker (search/worker.h), so that the table fills with more and deeper results
// than one thread could find. Only the main thread keeps the clock, prints the reports
// and plays the move.
//
// Each thread owns one worker (search/worker.h): worker 0 is the main thread's, the
// helpers' are made with them. Workers and helpers are made and ended only between
// searches: by the main search thread before a search (when the count asked for has
// changed) or by a command-line mode; never while a search runs.

#include <atomic>

#include "search/worker.h"

constexpr int MAX_SEARCH_THREADS = 256;

// Makes what the threads share and the main worker; harmless when they exist.
void initSearchThreads();
// Brings the search threads to count (clamped to 1..MAX_SEARCH_THREADS): makes or ends
// helper threads and their workers. Never while a search runs.
void setSearchThreadCount(int count);
int searchThreadCount();
// The main search thread's worker: its principal variation, depth and draw score are
// what the reports print.
SearchWorker& mainSearch();
// Worker i: 0 is the main thread's, 1.. the helpers'.
SearchWorker& searchThread(int index);
// The nodes of the main thread and of the helpers searching beside it.
long totalNodes();
// The helpers that search beside the main thread in this search (or the last one).
int searchingHelperCount();
// A new search begins with the main thread alone; startHelpers adds the helpers.
void beginSearchAlone();
// Zeroes the pawn cache of every worker.
void clearSearchThreadCaches();

// The worker and its helpers let go of the request of a search that has ended.
void releaseRequest(SearchWorker& main);

// Set when the main thread ends its search: every helper stops at its next node.
extern std::atomic<int> helpersStop;
// Hands every helper the main thread's request, root and history, and depth limit, and
// starts them. Called by the main thread after it has set up its own search.
void startHelpers(int maxDepth);
// Stops the helpers and waits until each has left its search; nothing happens when none
// runs.
void stopHelpers();
