#include "book/book_search.h"

#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"

namespace {
constexpr int BUILDER_HASH_MEGABYTES = 6;
}

int bookBuilderSearch(const Position& position, int depth) {
  // The builder judges its lines one after another on one thread: one quiet search
  // without a clock serves them all, so that the same lines give the same scores on
  // every run.
  static SearchPool pool;
  prepareQuietSearch(pool, BUILDER_HASH_MEGABYTES);
  // Book lines are openings of games from the standard start.
  SearchRequest request = quietSearchRequest(position, depth);
  request.standardStart = true;
  return think(pool, request).score;
}
