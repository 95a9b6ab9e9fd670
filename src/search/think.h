#pragma once
// The root search: iterative deepening over the alpha-beta search and the time decisions
// of one search request. The main search thread runs it; helper threads
// (search/threads.h) search the same root beside it.

#include "search/progress.h"
#include "search/request.h"
#include "search/threads.h"

struct SearchWorker;

// Searches the request's root on the calling thread (with the pool's main worker) and the
// pool's helpers, and returns what it found. Sends the request's events to the pool's
// sink on the way; plays nothing and changes nothing of the game.
SearchResult think(SearchPool& pool, const SearchRequest& request);

// The result's line as the last report of a search that is played: its depth, score and
// moves, with the time and nodes as they stand now.
SearchLine resultLine(const SearchPool& pool, const SearchResult& result);

// What a search that nobody watches needs: the pool opened, a table of megabytes when
// there is none, and no stop or ponder signal left from before.
void prepareQuietSearch(SearchPool& pool, int megabytes);

// A helper thread's search of the root the main thread handed it: iterative deepening to
// maxDepth without reports, time decisions or a move, until the helpers are stopped.
void helperThink(SearchWorker& w, int maxDepth);
