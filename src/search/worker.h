#pragma once
// The worker: everything one search thread writes while it searches (the position it
// works on, the per-ply stacks, the principal-variation rows, the ordering tables, the
// repetition history of its line, its pawn cache and its counters). Each search thread
// owns one, made when the thread is made and never allocated during a search, and every
// search function is handed it; the threads of one engine share only what their pool
// holds (search/threads.h): the transposition table, their request, the signals and
// progress of the search and the stop of the helpers.

#include <atomic>
#include <cassert>
#include <cstdint>

#include "board/position.h"
#include "eval/pawns.h"
#include "movegen/move.h"
#include "search/repetition.h"
#include "search/request.h"
#include "search/scores.h"
#include "search/transposition.h"

struct SearchPool;

// How far the first root move's score fell from the last iteration's: a large drop buys
// the whole extension of the time budget, a small one a fifth of it.
enum ScoreDrop { NO_DROP = 0, LARGE_DROP = 1, SMALL_DROP = 2 };

struct SearchWorker {
  int index;  // 0: the main thread, which keeps the clock, the reports and the move played
  // The pool the worker belongs to: its engine's signals, progress, helpers and sink.
  SearchPool* pool;
  // The search this worker runs (the main thread's request; the helpers share it), and
  // what the worker takes from it and its pool as the search starts: the table (its
  // buckets are the pool's, shared by every thread) and the evaluation's settings.
  const SearchRequest* request;
  HashTable table;
  EvalSettings eval;

  Position position;                 // the search position, copied from the root
  Position rootPosition;             // the root as the search received it
  MoveList moveStack[MAX_PLY];       // the list of ply p is used by the node at ply p
  SavedTail positionStack[MAX_PLY];  // tail of the node's position, saved before its moves
  uint32_t changedCells[MAX_PLY];    // what the move being searched from ply p changed
  uint32_t oldContents[MAX_PLY];
  Move killerMoves[MAX_PLY];
  int32_t historyTable[2][16384];  // by side (White first) and from + 128 * to
  int32_t sortKeys[MOVE_ROOM];     // the move sorts' keys, one per list place
  PvTable pv;                      // row p: the principal variation from ply p on
  // The game's positions up to the root (copied when the search starts), then the
  // positions of the line being searched, by their ply.
  uint32_t repetitionKeys[REPETITION_ROOM];

  // Read by other threads (the reports add up the nodes of all threads, and the input
  // thread reads the main thread's depth), so atomics; only this thread writes them
  // while it searches (the main thread zeroes a helper's nodes before waking it).
  std::atomic<long> nodes;  // moves made, captures examined, threat hits
  std::atomic<int> iterationDepth;

  // The main thread's clock checks and node limit: with helpers beside it, it adds up the
  // nodes of all threads once its own pass nextNodeTotal.
  long nextClockCheck;
  long nodeLimit;
  long nextNodeTotal;
  int lastScore;  // White's view: the score of the last completed iteration
  int maxPly;     // the deepest ply a node of this iteration reached, the quiescence search's too
  int quiescencePly;
  int nullMoveAllowed;
  int drawScore;  // White's view: what every draw found is worth in this search
  int rootScore;  // best root score so far in this iteration
  Move rootBestMove;
  int stableIterations;
  ScoreDrop scoreDropLevel;
  int scoreDrop;
  float firstMoveSeconds;
  long iterationStartClock;
  // Live reports (the request's liveLines): when the last progress report went out, and
  // the last line told in the middle of an iteration, which a line found the same at the
  // end of its search does not repeat.
  long lastProgressClock;
  struct LiveLine {
    int lineNumber, depth, score;
    Move move;
    ScoreBound bound;
  } lastLive;

  // The lines an iteration searches at the root (1, or "MultiPV" lines), and the root
  // moves the search of a line leaves out: those of the lines already found.
  int rootLineCount;
  int excludedCount;
  Move excludedMoves[MAX_ROOT_LINES];
  // The lines of the last iteration with several lines, best first.
  struct RootLine {
    Move move;
    int score;  // White's view
    int upperBound;
    int32_t pv[PV_ROW_WORDS];
  } lines[MAX_ROOT_LINES];

  // The last iteration this thread completed: its depth, score (White's view) and move.
  // The main thread reads them from the helpers once they have stopped.
  int completedDepth;
  int completedScore;
  Move completedMove;

  PawnCache pawnCache;
};

// Counts one node. Other threads only read the counter, so a plain load and store (no
// locked increment) is enough.
inline void countNode(SearchWorker& w) {
  w.nodes.store(w.nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A node at ply p works in the per-ply entries of p and of its child p + 1; both must lie
// below the root's fail-high row, the last row of the table.
inline void checkPlyBound([[maybe_unused]] int ply) { assert(ply >= 1 && ply + 1 < FAIL_HIGH_ROW); }

// True when the root leaves move out (its line was already found in this iteration).
inline bool excludedAtRoot(const SearchWorker& w, Move move) {
  for (int i = 0; i < w.excludedCount; ++i)
    if (sameMove(w.excludedMoves[i], move)) return true;
  return false;
}

// Whether a node may try the null move: the root and the null move's own search may not.
enum NullMoveRule { NULL_MOVE_ALLOWED = 0, NO_NULL_MOVE = 1 };

int search(SearchWorker& w, int side, int parentPly, int depth, int alpha, int beta, Move& bestMove,
           NullMoveRule nullRule);
int quiesce(SearchWorker& w, int side, int alpha, int beta, int ply);
int quiesceEvasions(SearchWorker& w, int side, int alpha, int beta, int ply);
// Row ply of the principal variations: move, then the child's row, or the end of the line.
void updatePv(SearchWorker& w, Move move, int ply, PvEnd end, int childCheckInfo, const uint8_t* board);
// Elapsed centiseconds since the search of the worker's pool started.
int elapsedCentiseconds(const SearchWorker& w);
// The clock test of the main thread: true when the search should stop for time. Also
// called by the strength limiter while it sleeps.
bool timeCheck(SearchWorker& w);
