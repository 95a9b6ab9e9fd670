#pragma once
// What engine control asks of one search, and what the search hands back: the request
// (the root and the game's history below it, the limits, the options that matter to the
// search), the signals control may send while the search runs (stop, ponder hit or
// miss), the events the search reports on its way (each line it finds, the root move it
// is on) and the result. The search reads only its request, its worker and the shared
// table; it never prints and never touches the game.

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "eval/evaluate.h"
#include "movegen/move.h"
#include "search/repetition.h"
#include "search/scores.h"

// Room for every legal move of a position.
constexpr int MAX_ROOT_MOVES = 256;
// The most principal variations ("MultiPV") one search reports.
constexpr int MAX_ROOT_LINES = 64;
// The deepest iteration any search runs.
constexpr int MAX_SEARCH_DEPTH = 34;

enum class SearchMode {
  PLAY,     // the engine's move in a game: the result is played
  ANALYSE,  // without end until stopped (or to a depth), nothing played
  PONDER,   // on the opponent's time: played only after a ponder hit
};

// The stop request. A "move now" ends the search with the best move found so far; an
// abort ends it with nothing to play. The values are ordered: any stop is above none.
enum StopRequest { STOP_NONE = 0, STOP_PLAY_NOW = 1, STOP_ABORT = 3 };
static_assert(STOP_NONE < STOP_PLAY_NOW && STOP_PLAY_NOW < STOP_ABORT);

// Where a ponder search stands: searching on the opponent's time, hit (the opponent
// played the expected move: the search now runs against the clock), or missed.
enum PonderState { PONDER_NONE = 0, PONDER_ACTIVE = 1, PONDER_HIT = 2, PONDER_MISS = 3 };

// The signals engine control sends to a running search, and the clock it runs against:
// single words that the search reads at its nodes (relaxed order suffices: the events of
// engine control order the larger hand-overs). The time budget is live: engine control
// sets it before a search and moves it when a ponder search is hit (the opponent's move
// brings a new clock), and the main search thread adds to it when the search is in
// trouble. Each engine has its own (search/threads.h).
struct SearchSignals {
  std::atomic<int> stop{STOP_NONE};
  std::atomic<int> ponder{PONDER_NONE};
  std::atomic<float> timeBudget{2.6f};     // seconds the move normally gets
  std::atomic<float> timeExtension{2.0f};  // seconds it may add when the search is in trouble
};

// The strength limit: the search spends at most a number of nodes on the move, and
// engine control paces it (the search asks at its clock checks) so that the work is
// spread over the move's time.
struct StrengthLimit {
  bool limited = false;
  int elo = 2000;
  long nodesPerMove = 0;
};

struct SearchRequest {
  SearchMode mode = SearchMode::ANALYSE;
  Position root;
  // The keys of the game's positions before the root, by their ply (from one before its
  // last irreversible move on): the repetitions the search must see.
  uint32_t history[REPETITION_ROOM];

  // Limits.
  int maxDepth = MAX_SEARCH_DEPTH;
  long nodeLimit = 0;     // about this many nodes (all threads together); 0: none
  int mateMoves = 0;      // stop once the side to move mates in at most this many moves
  int rootMoveCount = 0;  // the root moves to search ("searchmoves"); none: all
  Move rootMoves[MAX_ROOT_MOVES] = {};

  // Options.
  int multiPv = 1;
  int threads = 1;
  bool chess960 = false;
  EvalSettings eval;  // what the evaluation is told about the game (its variant)
  StrengthLimit strength;

  // The game around the search: whether it began from the standard start (such a game
  // is played for a win longer), and the destination of the last move played when it
  // was an even trade of pieces (a recapture there may be played at once).
  bool standardStart = false;
  int lastTradeCell = 0;

  // Whether the search reports its lines and root moves (a bench or the book builder's
  // checks do not).
  bool reports = false;
  // Whether it also reports as they happen, in the middle of an iteration, every change of
  // a line (a new best root move, a fail high, a line of several found or changed) and,
  // twice a second, where it stands (a page that keeps its display alive); otherwise a
  // line with several is told only with its whole iteration, as the protocols print them.
  bool liveLines = false;
};

// The bound of a reported line's score.
enum class ScoreBound {
  EXACT,
  UPPER,  // the line failed low: its score is at most this
  LOWER,  // a single root move that has just become best: its score is at least this
};

// One line of the search: an iteration's principal variation (one of several with
// MultiPV), or a root move that has just failed high.
struct SearchLine {
  int depth = 0;
  int selDepth = 0;    // the deepest ply the iteration reached
  int lineNumber = 0;  // 1.. when several lines are searched, else 0
  int score = 0;       // White's view
  ScoreBound bound = ScoreBound::EXACT;
  bool iterationDone = false;    // the last line of a whole iteration
  int centiseconds = 0;          // since the search began
  unsigned long long nodes = 0;  // all threads together
  int hashfull = 0;              // per mille
  int rootSide = WHITE;          // the side to move at the root
  int drawScore = 0;             // what a draw is worth in this search (White's view)
  // Word 0 the length n, words 1..n the moves (with their capture and check marks) or,
  // last, one end marker (search/scores.h).
  int32_t moves[PV_ROW_WORDS] = {};
};

// The root move the search has begun.
struct CurrentMoveReport {
  Move move = NO_MOVE;
  int moveNumber = 1;  // 1-based
  int depth = 0;
};

// Where a search with live reports stands, at a clock check: the iteration it is in (the
// depth that has not completed yet), how deep that iteration has reached so far, and
// the work and time so far.
struct SearchProgressReport {
  int depth = 0;
  int selDepth = 0;
  unsigned long long nodes = 0;  // all threads together
  long milliseconds = 0;         // since the search began
  int hashfull = 0;              // per mille
};

// LINE: a line of the search; CURRENT_MOVE: the root move the search has begun; PACE: a
// limited search asks to be paced (at each of its clock checks); PROGRESS: where a search
// with live reports stands.
enum class SearchEventKind { LINE, CURRENT_MOVE, PACE, PROGRESS };
struct SearchEvent {
  SearchEventKind kind;
  SearchLine line{};                // LINE
  CurrentMoveReport current{};      // CURRENT_MOVE
  SearchProgressReport progress{};  // PROGRESS
};

// Where the search sends its events: engine control's handler (which paces a limited
// search and hands the events to the front end), or a test's recorder, called with its
// context (the engine it belongs to). Called on the main search thread.
struct SearchEventSink {
  void (*handle)(void* context, const SearchEvent& event) = nullptr;
  void* context = nullptr;
};

struct SearchResult {
  Move bestMove = NO_MOVE;  // NO_MOVE: none (no legal move, or stopped before any)
  int score = 0;            // White's view
  int depth = 0;            // the depth of the last reported iteration
  int selDepth = 0;
  bool aborted = false;    // stopped by an abort: nothing is to be played
  bool ponderHit = false;  // a ponder search that became the real one
  int drawScore = 0;
  int32_t line[PV_ROW_WORDS] = {};  // the root line, as a SearchLine holds it
};

// A request for a search that nobody watches (the bench, the book builder's checks, the
// tests): root to depth, no reports, no contempt for a standard start (its clock is
// prepareQuietSearch's).
SearchRequest quietSearchRequest(const Position& root, int depth);
