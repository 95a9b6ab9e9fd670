#pragma once
// The root search: iterative deepening over the alpha-beta search, the time decisions,
// playing the chosen move, and the resign and draw decisions. Also the search state that
// the reports and the protocol handlers read.

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "movegen/move.h"

constexpr int SEARCH_PLAY = 0;
constexpr int SEARCH_ANALYSE = 1;
constexpr int SEARCH_PONDER = 2;

constexpr int MATE_SCORE = 9999;
constexpr int NO_SCORE = 19999;
constexpr int SEARCH_ABORTED = 31000;

// Per-ply stacks and principal-variation rows.
constexpr int MAX_PLY = 53;
constexpr int PV_ROW_WORDS = 53;
// Rows 1..49 belong to the plies; row 50 stays empty (the deepest quiescence ply keeps
// no line); the root's fail-high line has a row of its own, word 1 being the move.
constexpr int FAIL_HIGH_ROW = 52;

// End markers of a principal-variation row.
constexpr int PV_END_MATE_THREAT = 250;
constexpr int PV_END_DRAW = 252;
constexpr int PV_END_TT = 253;
constexpr int PV_END_QUIESCE = 254;
constexpr int PV_END_MATE = 255;

// Row p holds the principal variation from ply p on: word 0 is its length n, words 1..n
// are moves (bit 28 marks a capture, bit 30 a check) or, last, one end marker.
using PvTable = int32_t[MAX_PLY][PV_ROW_WORDS];
extern PvTable pvTable;

// Fields the input thread reads while the search thread writes them are atomics.
extern std::atomic<long> nodeCount;  // moves made, captures examined, threat hits
extern std::atomic<int> iterationDepth;
extern std::atomic<int> currentRootMove;
extern std::atomic<int> currentMoveNumber;  // 1-based
extern std::atomic<long> searchStartClock;  // milliseconds
extern std::atomic<long> lastClockReading;  // milliseconds
extern std::atomic<int> analysisMode;
extern std::atomic<int> drawAcceptable;  // 1: the engine would accept a draw offer
extern std::atomic<int> targetNodeRate;  // the strength limiter's node rate (reports write it)
extern int searchScore;                  // White's view: the score think reports and returns
extern int rootScore;                    // best root score so far in this iteration
extern int searchSide;                   // side to move at the root
extern int drawScore;                    // White's view: what every draw found is worth
extern Move thinkBestMove;               // the move the last search chose (NO_MOVE: none)

// The number of moves in the root list of the current (or last) search.
int rootMoveCount();
// The root's fail-high move (the first word of the fail-high row).
inline Move failHighMove() { return pvTable[FAIL_HIGH_ROW][1]; }

// Searches rootPosition; in play mode (and ponder mode after a ponder hit) plays the
// best move on it, announces it and decides about resigning and draws. Returns the score
// from White's point of view.
int think(Position& rootPosition, int type, int maxDepth);

// Fills the search position and the per-ply saved positions with border bytes; run once
// at start-up.
void initSearchStacks();

// The clock test: true when the search should stop for time. Also called by the strength
// limiter while it sleeps.
bool timeCheck();
