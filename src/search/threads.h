#pragma once
// One engine's search threads and what they share. The main search thread is engine
// control's (or that of a tool or test that searches on its own thread); beside it,
// helper threads search the same root with the same transposition table, each on its own
// worker (search/worker.h), so that the table fills with more and deeper results than
// one thread could find. Only the main thread keeps the clock, sends the events and
// plays the move.
//
// A pool is a value its owner makes and ends (an engine has one; the bench, the book
// builder and the tests make their own): the table, the signals and progress of its
// search, the sink its events go to, its workers and helper threads. Two pools share
// nothing, so their searches run side by side. Workers and helpers are made and ended
// only between searches, never while a search runs.

#include <atomic>

#include "platform/event.h"
#include "search/progress.h"
#include "search/request.h"
#include "search/transposition.h"

constexpr int MAX_SEARCH_THREADS = 256;

struct SearchWorker;
struct SearchHelper;

struct SearchPool {
  HashTable table;
  SearchSignals signals;
  SearchProgress progress;
  SearchEventSink sink;

  // Worker 0 is the main thread's; helpers[i] (1 .. threadCount - 1) each run a thread
  // with a worker of their own.
  SearchWorker* main = nullptr;
  SearchHelper* helpers[MAX_SEARCH_THREADS] = {};
  std::atomic<int> threadCount{1};
  // The helpers that search beside the main thread in the search under way (or the last
  // one): 0 when it searches alone, as a limited search does. The others' node counts
  // and results belong to an older search, perhaps of another position.
  std::atomic<int> searchingHelpers{0};
  // Set when the main thread ends its search: every helper stops at its next node.
  std::atomic<int> helpersStop{0};
  // The helpers still searching, and the event set when the last of them has stopped.
  std::atomic<int> busyHelpers{0};
  Event helpersIdle;
  bool helpersRunning = false;  // the main thread's own note
  int helperDepthLimit = 0;     // written before the helpers are woken
};

// Makes the pool's main worker and events (harmless when they exist); the table is made
// by setHashSize.
void openSearchPool(SearchPool& pool);
// Ends the helpers, frees the workers and the table. No search may run.
void closeSearchPool(SearchPool& pool);
// Brings the search threads to count (clamped to 1..MAX_SEARCH_THREADS): makes or ends
// helper threads and their workers. Never while a search runs.
void setSearchThreadCount(SearchPool& pool, int count);
int searchThreadCount(const SearchPool& pool);
// Worker i: 0 is the main thread's, 1.. the helpers'.
SearchWorker& searchThread(SearchPool& pool, int index);
// The nodes of the main thread and of the helpers searching beside it.
long totalNodes(const SearchPool& pool);
// The helpers that search beside the main thread in this search (or the last one).
int searchingHelperCount(const SearchPool& pool);
// A new search begins with the main thread alone; startHelpers adds the helpers.
void beginSearchAlone(SearchPool& pool);
// Zeroes the table and the pawn cache of every worker: a search from here on finds
// nothing of the searches before.
void clearSearchMemory(SearchPool& pool);

// The worker and its helpers let go of the request of a search that has ended.
void releaseRequest(SearchPool& pool);
// Hands every helper the main thread's request, root and history, table and depth
// limit, and starts them. Called by the main thread after it has set up its own search.
void startHelpers(SearchPool& pool, int maxDepth);
// Stops the helpers and waits until each has left its search; nothing happens when none
// runs.
void stopHelpers(SearchPool& pool);
