#include "control/book_search.h"

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "search/think.h"
#include "search/transposition.h"

namespace {
constexpr int BUILDER_HASH_LEVEL = 19;
}

int bookBuilderSearch(const Position& position, int depth) {
  static bool prepared = false;
  if (!prepared) {
    // A quiet search without a clock: the same lines give the same scores on every run.
    initSearchStacks();
    if (hashBucketCount() == 0) allocateHashTable(BUILDER_HASH_LEVEL);
    engine.timeBudget = 1.0e6f;
    engine.timeExtension = 0.0f;
    engine.ponderState = PONDER_NONE;
    engine.nodeLimit = 0;
    engine.outputEnabled = 0;
    setStartPosition(engine.gameStartPosition);
    prepared = true;
  }
  Position root = position;
  return think(root, SEARCH_ANALYSE, depth);
}
