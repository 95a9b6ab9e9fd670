#pragma once
// The root search: iterative deepening over the alpha-beta search, the time decisions,
// playing the chosen move, and the resign and draw decisions. The main search thread
// runs it; helper threads (search/threads.h) search the same root beside it. Also what
// the main thread publishes about the search in progress for the reports and the
// protocol handlers.

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"
#include "search/progress.h"
#include "search/scores.h"

struct SearchWorker;

constexpr int SEARCH_PLAY = 0;
constexpr int SEARCH_ANALYSE = 1;
constexpr int SEARCH_PONDER = 2;

// The resign and draw decisions carry over from move to move of a game.
struct GameDecisions {
  // Losing streaks of White and Black, the draw-offer and the draw-accept streak.
  int whiteLosingStreak = 0, blackLosingStreak = 0, drawOfferStreak = 0, drawAcceptStreak = 0;
  std::atomic<int> drawAcceptable{0};  // 1: the engine would accept a draw offer
};
extern GameDecisions gameDecisions;

// The root line of the last search (row 1 of the main thread's principal variations).
const int32_t* rootLine();
// The root's fail-high move (the first word of the main thread's fail-high row).
Move failHighMove();
// The depth of the main thread's current iteration.
int currentIterationDepth();
// The main thread's draw score (White's view).
int currentDrawScore();

// Searches rootPosition; in play mode (and ponder mode after a ponder hit) plays the
// best move on it, announces it and decides about resigning and draws. Returns the score
// from White's point of view. Runs on the main search thread, with the helpers.
int think(Position& rootPosition, int type, int maxDepth);

// The inputs of a search that nobody watches (the bench, the book builder's checks, the
// tests): no clock, no stop, no node limit, no pondering and no output. A table of
// megabytes is made when there is none.
void prepareQuietSearch(int megabytes);

// A helper thread's search of the root the main thread handed it: iterative deepening to
// maxDepth without reports, time decisions or a move, until the helpers are stopped.
void helperThink(SearchWorker& w, int maxDepth);

// Makes the main thread's record (once), its search position and per-ply saved positions
// filled with border bytes; run at start-up.
void initSearchStacks();
