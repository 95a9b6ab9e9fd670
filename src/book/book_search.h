#pragma once
// The short search the book builder judges its lines with.

#include "board/position.h"
#include "book/builder.h"
#include "search/threads.h"

// The builder judges its lines one after another on one thread: one quiet search without
// a clock, with a table of its own, serves them all, so that the same lines give the same
// scores on every run. Its owner keeps it for the whole build.
struct BookBuilderSearcher {
  SearchPool pool;
};

// The engine's own search as the builder's judge: searches a position to the given depth,
// quietly, and returns the score from White's point of view.
BookSearch bookBuilderSearch(BookBuilderSearcher& searcher);
// Frees the searcher's table and workers.
void closeBookBuilderSearcher(BookBuilderSearcher& searcher);
