#include "control/book_search.h"

#include "movegen/fen.h"
#include "control/engine_state.h"
#include "search/think.h"
#include "search/transposition.h"

namespace {
constexpr int BUILDER_HASH_MEGABYTES = 6;
}

int bookBuilderSearch(const Position& position, int depth) {
  static bool prepared = false;
  if (!prepared) {
    // A quiet search without a clock: the same lines give the same scores on every run.
    initSearchStacks();
    if (hashBucketCount() == 0) setHashSize(BUILDER_HASH_MEGABYTES);
    searchInputs.timeBudget = 1.0e6f;
    searchInputs.timeExtension = 0.0f;
    searchInputs.ponderState = PONDER_NONE;
    searchInputs.nodeLimit = 0;
    searchInputs.outputEnabled = 0;
    setStartPosition(searchInputs.gameStartPosition);
    prepared = true;
  }
  Position root = position;
  return think(root, SEARCH_ANALYSE, depth);
}
