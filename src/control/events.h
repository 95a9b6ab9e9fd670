#pragma once
// What engine control tells the front end of an engine (the UCI or WinBoard printer, a
// page's game, a test's recorder): events as records, handed to the engine's one sink
// (control/engine.h). The search's own events (its lines and root moves) pass through
// engine control, which paces a limited search on the way; the engine's move, its
// resign and draw decisions and the end of the game are engine control's.

#include "board/position.h"
#include "control/game.h"
#include "movegen/move.h"
#include "search/request.h"

// The engine's decision after a move it played.
enum class GameDecision { NONE, RESIGN, OFFER_DRAW };

// The engine's answer to a search: the move it played (NO_MOVE when none) from the
// position it searched, the move a protocol names as its best (the move played, else the
// best legal move of the last search, else the first legal move; NO_MOVE when there is no
// legal move) and the reply it expects, and what it decided about the game.
struct EngineAnswer {
  Position position;  // after the move played, or the position searched when none was
  Move played = NO_MOVE;
  int promotion = 0;  // the piece a pawn became with the move played; 0 for any other move
  Move best = NO_MOVE;
  Move ponder = NO_MOVE;
  int score = 0;  // White's view
  GameDecision decision = GameDecision::NONE;
};

enum class EngineEventKind {
  SEARCH_LINE,   // line: a line of the search in progress
  CURRENT_MOVE,  // current, with nodes and milliseconds: the root move the search has begun
  ENGINE_MOVE,   // answer: the end of a search for the engine's move (or of a "go" that found none)
  GAME_END,      // end: the game is over by the rules
  // progress, with nodes, milliseconds and nodesPerSecond, and as line the best line last
  // told (empty before the first): where a search with live reports stands, twice a
  // second (EngineBehaviour::reportsLiveLines)
  SEARCH_PROGRESS,
};

struct EngineEvent {
  EngineEventKind kind;
  SearchLine line{};
  CurrentMoveReport current{};
  unsigned long long nodes = 0;  // CURRENT_MOVE, SEARCH_PROGRESS: all threads' nodes so far
  long milliseconds = 0;         // CURRENT_MOVE, SEARCH_PROGRESS: since the search began
  EngineAnswer answer{};
  GameEnd end{};
  SearchProgressReport progress{};        // SEARCH_PROGRESS: the iteration running, its reach so far
  unsigned long long nodesPerSecond = 0;  // SEARCH_PROGRESS
};

struct Engine;

// Engine control's handler of the search's events, on the main search thread (context is
// the engine): a limited search is paced, and the events go on to the front end.
// Installed as the sink of the engine's search; relayLine hands it a line of engine
// control's own (the last report of a search).
void relaySearchEvent(void* context, const SearchEvent& event);
void relayLine(Engine& engine, const SearchLine& line);
void installSearchEventHandler(Engine& engine);
// The milliseconds since the search in progress (or the last one) began.
long searchMilliseconds(const Engine& engine);

// Where the search in progress (or the last one) stands, for progress lines.
struct SearchStatus {
  bool active;     // a search or a request is being worked on
  bool analysing;  // it is an analysis
  Move currentMove;
  int moveNumber;  // of currentMove, 1-based
  int rootMoves;   // the root's moves
  int depth;       // the main thread's iteration
  unsigned long long nodes;
  long milliseconds;
};
SearchStatus searchStatus(Engine& engine);

// Hands events to the front end.
void sendEvent(Engine& engine, const EngineEvent& event);
void sendGameEnd(Engine& engine, const GameEnd& end);
void sendLine(Engine& engine, const SearchLine& line);
