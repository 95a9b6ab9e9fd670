#include "search/threads.h"

#include <cstring>

#include "platform/event.h"
#include "platform/thread.h"
#include "search/think.h"  // the helpers' own iterative deepening

std::atomic<int> requestedSearchThreads{1};
std::atomic<int> helpersStop{0};

namespace {

struct Helper {
  SearchState* state = nullptr;
  JoinableThread thread;
  Event wake;  // auto-reset: one search of the root handed over
  std::atomic<int> quit{0};
};

SearchState* mainState = nullptr;
Helper* helpers[MAX_SEARCH_THREADS];  // 1 .. threadCount - 1
std::atomic<int> threadCount{1};

// The helpers still searching, and the event set when the last of them has stopped.
std::atomic<int> busyHelpers{0};
Event helpersIdle;
bool helpersRunning = false;  // the main thread's own note
int helperDepthLimit = 0;     // written before the helpers are woken

SearchState* newSearchState(int index) {
  // Value-initialised: every counter, table and cache starts at zero.
  auto* s = new SearchState();
  s->index = index;
  std::memset(&s->position, OFF_BOARD, sizeof(Position));
  for (int i = 0; i < 50; ++i) std::memset(&s->positionStack[i], OFF_BOARD, sizeof(SavedTail));
  return s;
}

void helperMain(void* argument) {
  Helper& helper = *static_cast<Helper*>(argument);
  for (;;) {
    waitEvent(helper.wake, WAIT_FOREVER);
    if (helper.quit.load()) return;
    helperThink(*helper.state, helperDepthLimit);
    // Everything the helper wrote is seen by whoever sees the count fall.
    if (busyHelpers.fetch_sub(1, std::memory_order_acq_rel) == 1) setEvent(helpersIdle);
  }
}

}  // namespace

void initSearchThreads() {
  if (mainState != nullptr) return;
  mainState = newSearchState(0);
  initEvent(helpersIdle, true);
  setEvent(helpersIdle);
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
    helper->state = newSearchState(count);
    initEvent(helper->wake, false);
    helpers[count] = helper;
    startJoinableThread(helper->thread, helperMain, helper);
    threadCount = ++count;
  }
  while (count > want) {
    Helper* helper = helpers[count - 1];
    threadCount = --count;
    helper->quit = 1;
    setEvent(helper->wake);
    joinThread(helper->thread);
    delete helper->state;
    delete helper;
    helpers[count] = nullptr;
  }
}

int searchThreadCount() { return threadCount.load(std::memory_order_relaxed); }

SearchState& searchThread(int index) { return index == 0 ? mainSearch() : *helpers[index]->state; }

SearchState& mainSearch() {
  // Made at start-up; the command-line modes and the tests may come here first.
  if (mainState == nullptr) initSearchThreads();
  return *mainState;
}

long totalNodes() {
  long total = mainSearch().nodes.load(std::memory_order_relaxed);
  for (int i = 1, n = searchThreadCount(); i < n; ++i) total += helpers[i]->state->nodes.load(std::memory_order_relaxed);
  return total;
}

void clearSearchThreadCaches() {
  initSearchThreads();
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
