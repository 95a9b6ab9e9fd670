#pragma once
// The root search: iterative deepening over the alpha-beta search and the time decisions
// of one search request. The main search thread runs it; helper threads
// (search/threads.h) search the same root beside it.

#include "search/progress.h"
#include "search/request.h"

struct SearchWorker;

// Searches the request's root on the calling thread (with the main worker) and its
// helpers, and returns what it found. Sends the request's events on the way; plays
// nothing and changes nothing of the game.
SearchResult think(const SearchRequest& request);

// The result's line as the last report of a search that is played: its depth, score and
// moves, with the time and nodes as they stand now.
SearchLine resultLine(const SearchResult& result);

// What a search that nobody watches needs: a table of megabytes when there is none, and
// no stop or ponder signal left from before.
void prepareQuietSearch(int megabytes);

// A helper thread's search of the root the main thread handed it: iterative deepening to
// maxDepth without reports, time decisions or a move, until the helpers are stopped.
void helperThink(SearchWorker& w, int maxDepth);

// Makes the main worker (once); run at start-up.
void initSearchStacks();
