#include "search/threads.h"

#include <cstring>

#include "platform/event.h"
#include "platform/thread.h"
#include "search/think.h"  // the helpers' own iterative deepening

std::atomic<int> helpersStop{0};

namespace {

struct Helper {
  SearchWorker* worker = nullptr;  // the helper thread's own worker
  JoinableThread thread;
  Event wake;  // auto-reset: one search of the root handed over
  std::atomic<int> quit{0};
};

// What a worker reads of its search while it has none: a request that limits nothing.
const SearchRequest idleRequest{};

// Worker 0 belongs to the thread that runs the root driver (engine control's search
// thread, or a command-line mode or test that searches on its own thread).
SearchWorker* mainWorker = nullptr;
Helper* helpers[MAX_SEARCH_THREADS];  // 1 .. threadCount - 1
std::atomic<int> threadCount{1};
// The helpers that search beside the main thread in the search under way (or the last
// one): 0 when it searches alone, as a limited search does. The others' node counts and
// results belong to an older search, perhaps of another position.
std::atomic<int> searchingHelpers{0};

// The helpers still searching, and the event set when the last of them has stopped.
std::atomic<int> busyHelpers{0};
Event helpersIdle;
bool eventsMade = false;
bool helpersRunning = false;  // the main thread's own note
int helperDepthLimit = 0;     // written before the helpers are woken

// A worker as it is made: its number, and its search position and saved positions
// filled with border bytes. Workers are large (their per-ply stacks and history), so they
// live on the heap, made once and reused by every search.
SearchWorker* makeWorker(int index) {
  auto* w = new SearchWorker{};
  w->index = index;
  w->request = &idleRequest;
  std::memset(&w->position, OFF_BOARD, sizeof(Position));
  for (int i = 0; i < 50; ++i) std::memset(&w->positionStack[i], OFF_BOARD, sizeof(SavedTail));
  return w;
}

void helperMain(void* argument) {
  Helper& helper = *static_cast<Helper*>(argument);
  for (;;) {
    waitEvent(helper.wake, WAIT_FOREVER);
    if (helper.quit.load()) return;
    helperThink(*helper.worker, helperDepthLimit);
    // Everything the helper wrote is seen by whoever sees the count fall.
    if (busyHelpers.fetch_sub(1, std::memory_order_acq_rel) == 1) setEvent(helpersIdle);
  }
}

}  // namespace

void initSearchThreads() {
  if (eventsMade) return;
  eventsMade = true;
  mainWorker = makeWorker(0);
  initEvent(helpersIdle, true);
  setEvent(helpersIdle);
}

void setSearchThreadCount(int want) {
  initSearchThreads();
  if (want < 1) want = 1;
  if (want > MAX_SEARCH_THREADS) want = MAX_SEARCH_THREADS;
  stopHelpers();
  searchingHelpers = 0;
  int count = threadCount.load();
  while (count < want) {
    auto* helper = new Helper();
    helper->worker = makeWorker(count);
    initEvent(helper->wake, false);
    startJoinableThread(helper->thread, helperMain, helper);
    helpers[count] = helper;
    threadCount = ++count;
  }
  while (count > want) {
    Helper* helper = helpers[count - 1];
    threadCount = --count;
    helper->quit = 1;
    setEvent(helper->wake);
    joinThread(helper->thread);
    delete helper->worker;
    delete helper;
    helpers[count] = nullptr;
  }
}

int searchThreadCount() { return threadCount.load(std::memory_order_relaxed); }

SearchWorker& searchThread(int index) { return index == 0 ? mainSearch() : *helpers[index]->worker; }

SearchWorker& mainSearch() {
  initSearchThreads();
  return *mainWorker;
}

int searchingHelperCount() { return searchingHelpers.load(std::memory_order_relaxed); }

void beginSearchAlone() { searchingHelpers = 0; }

long totalNodes() {
  long total = mainSearch().nodes.load(std::memory_order_relaxed);
  for (int i = 1, n = searchingHelperCount() + 1; i < n; ++i)
    total += helpers[i]->worker->nodes.load(std::memory_order_relaxed);
  return total;
}

void clearSearchThreadCaches() {
  for (int i = 0, n = searchThreadCount(); i < n; ++i) clearPawnCache(searchThread(i).pawnCache);
}

void startHelpers(int maxDepth) {
  int count = searchThreadCount();
  if (count <= 1) return;
  const SearchWorker& main = mainSearch();
  const Position& root = main.rootPosition;
  helpersStop = 0;
  helperDepthLimit = maxDepth;
  busyHelpers = count - 1;
  resetEvent(helpersIdle);
  // The game's history below the root, as the main thread copied it when it began.
  int first = root.lastIrreversible > 0 ? root.lastIrreversible - 1 : 0;
  int end = root.ply < REPETITION_ROOM ? root.ply : REPETITION_ROOM;
  // Their counters start from zero before they count in the total: a helper that has
  // not woken yet must not add the nodes of its last search.
  for (int i = 1; i < count; ++i) helpers[i]->worker->nodes = 0;
  searchingHelpers = count - 1;
  for (int i = 1; i < count; ++i) {
    SearchWorker& w = *helpers[i]->worker;
    w.request = main.request;
    w.rootPosition = root;
    for (int k = first; k < end; ++k) w.repetitionKeys[k] = main.repetitionKeys[k];
    setEvent(helpers[i]->wake);
  }
  helpersRunning = true;
}

void releaseRequest(SearchWorker& main) {
  main.request = &idleRequest;
  for (int i = 1, n = searchThreadCount(); i < n; ++i) helpers[i]->worker->request = &idleRequest;
}

void stopHelpers() {
  if (!helpersRunning) return;
  helpersStop = 1;
  waitEvent(helpersIdle, WAIT_FOREVER);
  helpersRunning = false;
}
