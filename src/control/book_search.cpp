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
    prepareQuietSearch(BUILDER_HASH_MEGABYTES);
    setStartPosition(searchInputs.gameStartPosition);
    prepared = true;
  }
  Position root = position;
  return think(root, SEARCH_ANALYSE, depth);
}
