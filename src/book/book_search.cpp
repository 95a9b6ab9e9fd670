/*
 * Adapts the engine's search to the builder's judge callback: the searcher travels as an untyped
 * context, and every judged position is searched on its one pool, closed after the last call.
 */
#include "book/book_search.h"

#include "search/think.h"
#include "search/transposition.h"

namespace {
constexpr int BUILDER_HASH_MEGABYTES = 6;

int judgeBySearch(void* context, const Position& position, int depth) {
  SearchPool& pool = static_cast<BookBuilderSearcher*>(context)->pool;
  prepareQuietSearch(pool, BUILDER_HASH_MEGABYTES);
  // Book lines are openings of games from the standard start.
  SearchRequest request = quietSearchRequest(position, depth);
  request.standardStart = true;
  return think(pool, request).score;
}
}  // namespace

BookSearch bookBuilderSearch(BookBuilderSearcher& searcher) {
  BookSearch search;
  search.judge = judgeBySearch;
  // Only the address is stored, so the searcher must outlive the returned BookSearch.
  search.context = &searcher;
  return search;
}

void closeBookBuilderSearcher(BookBuilderSearcher& searcher) { closeSearchPool(searcher.pool); }
