#pragma once
// Engine control's search thread and the game it plays: the events through which the
// input thread asks for searches and stops them, the requests it builds for the search,
// what it makes of each result (the move played and recorded, the decisions, the game's
// end), pondering, new games and the opponent's moves.
//
// Ownership of the game (control/game.h): the input thread touches it only inside a
// GameAccess and, while a search uses the game position as its root, only after stopping
// that search. The search thread holds the game while it starts a search and while it
// plays its result and decides what comes next; it lets go while the search runs on the
// request's copy. Neither thread ever waits for the other while holding the game.

#include "board/position.h"
#include "control/engine_state.h"
#include "control/events.h"
#include "movegen/move.h"
#include "platform/event.h"

// wakeEvent: auto-reset, the thread sleeps on it. idleEvent: set exactly while the
// thread waits for work.
extern Event wakeEvent;
extern Event idleEvent;

// The input thread's hold on the game; it waits until the search thread lets go (which it
// does within one search step). Nested holds on the same thread are free.
struct GameAccess {
  GameAccess();
  ~GameAccess();
  GameAccess(const GameAccess&) = delete;
  GameAccess& operator=(const GameAccess&) = delete;
  bool outermost;
};

// Creates the events and starts the search thread.
void startSearchThread();
// Ends the search thread (and the helpers) once any search has stopped: for a program
// that drives the engine core and ends before its process does (the engine itself just
// ends its process).
void stopSearchThread();

// Posts a request to the idle thread; dropped while a search or a ponder runs or an
// earlier request is still being worked on.
void requestSearch(EngineRequest request);
// Aborts any search (no move is played), also one that was requested but has not begun,
// and waits until the thread is idle. Never called while holding the game.
void stopSearch();
// Asks the search in progress to play its best move now.
void requestMoveNow();
// Waits until the thread has finished what it was doing. Never called while holding
// the game.
void waitUntilIdle();
bool searchActive();
// The search in progress has been told to stop without playing (it ends within one
// search step): what it still reports is no longer of interest.
bool searchBeingStopped();
// An analysis of the game position without a time limit.
void startAnalysis();
struct SearchLimits;
// The search a "go" asks for, the limits turned into the search's clock: an analysis when
// infinite, a ponder search when ponder, else a search in which the engine plays the side
// to move. With claimFinishedGame, a game that is already over is not searched: its end
// is told instead. A search still running is stopped first.
void startGo(const SearchLimits& limits, bool claimFinishedGame);
// The engine plays neither side from now on (analysis, force mode, a stop); with stop, the
// search in progress is stopped too.
void playNeitherSide(bool stop);
// The start position as a new game: record, result and clocks cleared.
void newGame();
// The new game that a position starts: it is the game position and its start.
void newGameFromPosition(const Position& start);
// The new game that FEN text starts, its castling files read from it; false (and the
// game as it was) when the text is no position.
bool newGameFromFen(const char* text, int length);
// The opponent's move as text, read against the game position once any search for the
// engine's side has stopped, limits holding the clock for the engine's answer; 1 when it
// was played.
int playUserMove(const char* text, const SearchLimits& limits);
// A move of a position command ("position ... moves ..."), played on the game position
// and recorded; false when the text fits no legal move.
bool playGameMoveText(const char* text);
// Takes plies half-moves back by replaying the game record.
void takeBackMoves(int plies);
// A UCI "ponderhit": the expected move was played, and the ponder search in progress
// now runs against the clock; false when no ponder search is in progress (it has ended
// by itself).
bool hitPonderSearch();
// The move the engine expects from the opponent in the game position, or NO_MOVE.
Move expectedReply();
// The same in position, the game position or one after the engine's move outside it
// (the caller holds the game).
Move expectedReplyIn(const Position& position);
// The engine's best move for position and the reply it expects after it, as a protocol
// names them: played when a move was just played (position is then the one after it),
// else the last search's best legal move for position.
EngineAnswer answerFor(const Position& position, Move played);
// A copy of the root the current (or last) search started from; the thinking reports read
// their moves against it.
const Position& thinkingRoot();
void setThinkingRoot(const Position& root);
// Whether the engine would accept a draw offer now.
bool engineAcceptsDraw();
// The result of a game the interface declares over, recorded in the game. The game ends
// where the interface says, also while the engine thinks or ponders: that search is given
// up first (no move of the engine's follows the result), and stays stopped.
void recordGameResult(int result);
// After a declared result (recordGameResult): after the engine's loss the book line that
// led into it forgotten.
void endDeclaredGame(int result);
