#include "search/threads.h"

#include <cstring>

#include "platform/event.h"
#include "platform/thread.h"
#include "search/think.h"  // the helpers' own iterative deepening

std::atomic<int> requestedSearchThreads{1};
std::atomic<int> helpersStop{0};

// Every thread's own record. Thread-local storage of the executable is addressed from the
// thread's segment register like a global from its fixed address, so the search reads its
// record without a pointer to carry through every call.
constinit thread_local SearchState searchState{};

namespace {

struct Helper {
  SearchState* state = nullptr;  // the helper thread's own record, named once it runs
  JoinableThread thread;
  Event ready;  // set when the thread has named its record
  Event wake;   // auto-reset: one search of the root handed over
  std::atomic<int> quit{0};
  int index = 0;
};

std::atomic<SearchState*> mainState{nullptr};
Helper* helpers[MAX_SEARCH_THREADS];  // 1 .. threadCount - 1
std::atomic<int> threadCount{1};

// The helpers still searching, and the event set when the last of them has stopped.
std::atomic<int> busyHelpers{0};
Event helpersIdle;
bool eventsMade = false;
bool helpersRunning = false;  // the main thread's own note
int helperDepthLimit = 0;     // written before the helpers are woken

// A record as a thread first takes it up: its number, and its search position and saved
// positions filled with border bytes.
void prepareRecord(SearchState& s, int index) {
  s.index = index;
  std::memset(&s.position, OFF_BOARD, sizeof(Position));
  for (int i = 0; i < 50; ++i) std::memset(&s.positionStack[i], OFF_BOARD, sizeof(SavedTail));
}

void helperMain(void* argument) {
  Helper& helper = *static_cast<Helper*>(argument);
  prepareRecord(searchState, helper.index);
  helper.state = &searchState;
  setEvent(helper.ready);
  for (;;) {
    waitEvent(helper.wake, WAIT_FOREVER);
    if (helper.quit.load()) return;
    helperThink(helperDepthLimit);
    // Everything the helper wrote is seen by whoever sees the count fall.
    if (busyHelpers.fetch_sub(1, std::memory_order_acq_rel) == 1) setEvent(helpersIdle);
  }
}

}  // namespace

void initSearchThreads() {
  if (eventsMade) return;
  eventsMade = true;
  initEvent(helpersIdle, true);
  setEvent(helpersIdle);
}

void registerMainSearch(SearchState& s) {
  initSearchThreads();
  if (mainState.load() == &s) return;
  prepareRecord(s, 0);
  mainState = &s;
}

void applySearchThreadCount() {
  initSearchThreads();
  int want = requestedSearchThreads.load();
  if (want < 1) want = 1;
  if (want > MAX_SEARCH_THREADS) want = MAX_SEARCH_THREADS;
  stopHelpers();
  int count = threadCount.load();
  while (count < want) {
    auto* helper = new Helper();
    helper->index = count;
    initEvent(helper->ready, true);
    initEvent(helper->wake, false);
    startJoinableThread(helper->thread, helperMain, helper);
    waitEvent(helper->ready, WAIT_FOREVER);
    helpers[count] = helper;
    threadCount = ++count;
  }
  while (count > want) {
    Helper* helper = helpers[count - 1];
    threadCount = --count;
    helper->quit = 1;
    setEvent(helper->wake);
    joinThread(helper->thread);
    delete helper;
    helpers[count] = nullptr;
  }
}

int searchThreadCount() { return threadCount.load(std::memory_order_relaxed); }

SearchState& searchThread(int index) { return index == 0 ? mainSearch() : *helpers[index]->state; }

SearchState& mainSearch() {
  // Before any search the thread that asks stands in (the command-line modes, the tests).
  SearchState* main = mainState.load(std::memory_order_relaxed);
  return main != nullptr ? *main : searchState;
}

long totalNodes() {
  long total = mainSearch().nodes.load(std::memory_order_relaxed);
  for (int i = 1, n = searchThreadCount(); i < n; ++i) total += helpers[i]->state->nodes.load(std::memory_order_relaxed);
  return total;
}

void clearSearchThreadCaches() {
  for (int i = 0, n = searchThreadCount(); i < n; ++i) clearPawnCache(searchThread(i).pawnCache);
}

void startHelpers(int maxDepth) {
  int count = searchThreadCount();
  if (count <= 1) return;
  const SearchState& main = mainSearch();
  const Position& root = main.rootPosition;
  helpersStop = 0;
  helperDepthLimit = maxDepth;
  busyHelpers = count - 1;
  resetEvent(helpersIdle);
  // The game's history below the root, as the main thread copied it when it began.
  int first = root.lastIrreversible > 0 ? root.lastIrreversible - 1 : 0;
  int end = root.ply < REPETITION_ROOM ? root.ply : REPETITION_ROOM;
  for (int i = 1; i < count; ++i) {
    SearchState& s = *helpers[i]->state;
    s.rootPosition = root;
    for (int k = first; k < end; ++k) s.repetitionKeys[k] = main.repetitionKeys[k];
    setEvent(helpers[i]->wake);
  }
  helpersRunning = true;
}

void stopHelpers() {
  if (!helpersRunning) return;
  helpersStop = 1;
  waitEvent(helpersIdle, WAIT_FOREVER);
  helpersRunning = false;
}
