#include "book/book_search.h"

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
    prepared = true;
  }
  // Book lines are openings of games from the standard start.
  SearchRequest request = quietSearchRequest(position, depth);
  request.standardStart = true;
  return think(request).score;
}
