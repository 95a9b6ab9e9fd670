#include "search/threads.h"

#include <cstring>

#include "platform/thread.h"
#include "search/think.h"  // the helpers' own iterative deepening
#include "search/worker.h"

struct SearchHelper {
  SearchPool* pool = nullptr;
  SearchWorker* worker = nullptr;  // the helper thread's own worker
  JoinableThread thread;
  Event wake;  // auto-reset: one search of the root handed over
  std::atomic<int> quit{0};
};

namespace {

// What a worker reads of its search while it has none: a request that limits nothing.
const SearchRequest idleRequest{};

// A worker as it is made: its number, its pool, and its search position and saved
// positions filled with border bytes. Workers are large (their per-ply stacks and
// history), so they live on the heap, made once and reused by every search.
SearchWorker* makeWorker(SearchPool& pool, int index) {
  auto* w = new SearchWorker{};
  w->index = index;
  w->pool = &pool;
  w->request = &idleRequest;
  std::memset(&w->position, OFF_BOARD, sizeof(Position));
  for (int i = 0; i < 50; ++i) std::memset(&w->positionStack[i], OFF_BOARD, sizeof(SavedTail));
  return w;
}

void helperMain(void* argument) {
  SearchHelper& helper = *static_cast<SearchHelper*>(argument);
  SearchPool& pool = *helper.pool;
  for (;;) {
    waitEvent(helper.wake, WAIT_FOREVER);
    if (helper.quit.load()) return;
    helperThink(*helper.worker, pool.helperDepthLimit);
    // Everything the helper wrote is seen by whoever sees the count fall.
    if (pool.busyHelpers.fetch_sub(1, std::memory_order_acq_rel) == 1) setEvent(pool.helpersIdle);
  }
}

}  // namespace

void openSearchPool(SearchPool& pool) {
  if (pool.main != nullptr) return;
  pool.main = makeWorker(pool, 0);
  initEvent(pool.helpersIdle, true);
  setEvent(pool.helpersIdle);
}

void closeSearchPool(SearchPool& pool) {
  if (pool.main == nullptr) return;
  setSearchThreadCount(pool, 1);
  delete pool.main;
  pool.main = nullptr;
  freeHashTable(pool.table);
}

void setSearchThreadCount(SearchPool& pool, int want) {
  openSearchPool(pool);
  if (want < 1) want = 1;
  if (want > MAX_SEARCH_THREADS) want = MAX_SEARCH_THREADS;
  stopHelpers(pool);
  pool.searchingHelpers = 0;
  int count = pool.threadCount.load();
  while (count < want) {
    auto* helper = new SearchHelper();
    helper->pool = &pool;
    helper->worker = makeWorker(pool, count);
    initEvent(helper->wake, false);
    startJoinableThread(helper->thread, helperMain, helper);
    pool.helpers[count] = helper;
    pool.threadCount = ++count;
  }
  while (count > want) {
    SearchHelper* helper = pool.helpers[count - 1];
    pool.threadCount = --count;
    helper->quit = 1;
    setEvent(helper->wake);
    joinThread(helper->thread);
    delete helper->worker;
    delete helper;
    pool.helpers[count] = nullptr;
  }
}

int searchThreadCount(const SearchPool& pool) { return pool.threadCount.load(std::memory_order_relaxed); }

SearchWorker& searchThread(SearchPool& pool, int index) {
  return index == 0 ? *pool.main : *pool.helpers[index]->worker;
}

int searchingHelperCount(const SearchPool& pool) { return pool.searchingHelpers.load(std::memory_order_relaxed); }

void beginSearchAlone(SearchPool& pool) { pool.searchingHelpers = 0; }

long totalNodes(const SearchPool& pool) {
  if (pool.main == nullptr) return 0;
  long total = pool.main->nodes.load(std::memory_order_relaxed);
  for (int i = 1, n = searchingHelperCount(pool) + 1; i < n; ++i)
    total += pool.helpers[i]->worker->nodes.load(std::memory_order_relaxed);
  return total;
}

void clearSearchMemory(SearchPool& pool) {
  clearHashTable(pool.table);
  for (int i = 0, n = searchThreadCount(pool); i < n && pool.main != nullptr; ++i)
    clearPawnCache(searchThread(pool, i).pawnCache);
}

void startHelpers(SearchPool& pool, int maxDepth) {
  int count = searchThreadCount(pool);
  if (count <= 1) return;
  const SearchWorker& main = *pool.main;
  const Position& root = main.rootPosition;
  pool.helpersStop = 0;
  pool.helperDepthLimit = maxDepth;
  pool.busyHelpers = count - 1;
  resetEvent(pool.helpersIdle);
  // The game's history below the root, as the main thread copied it when it began.
  int first = root.lastIrreversible > 0 ? root.lastIrreversible - 1 : 0;
  int end = root.ply < REPETITION_ROOM ? root.ply : REPETITION_ROOM;
  // Their counters start from zero before they count in the total: a helper that has
  // not woken yet must not add the nodes of its last search.
  for (int i = 1; i < count; ++i) pool.helpers[i]->worker->nodes = 0;
  pool.searchingHelpers = count - 1;
  for (int i = 1; i < count; ++i) {
    SearchWorker& w = *pool.helpers[i]->worker;
    w.request = main.request;
    w.table = main.table;
    w.eval = main.eval;
    w.rootPosition = root;
    for (int k = first; k < end; ++k) w.repetitionKeys[k] = main.repetitionKeys[k];
    setEvent(pool.helpers[i]->wake);
  }
  pool.helpersRunning = true;
}

void releaseRequest(SearchPool& pool) {
  pool.main->request = &idleRequest;
  for (int i = 1, n = searchThreadCount(pool); i < n; ++i) pool.helpers[i]->worker->request = &idleRequest;
}

void stopHelpers(SearchPool& pool) {
  if (!pool.helpersRunning) return;
  pool.helpersStop = 1;
  waitEvent(pool.helpersIdle, WAIT_FOREVER);
  pool.helpersRunning = false;
}
