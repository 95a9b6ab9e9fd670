#pragma once
// The search thread and the game it plays: the events through which the input thread
// asks for searches and stops them, pondering, the new-game operation and the
// opponent's moves.
//
// Ownership of the game (gamePosition, ponderPosition, the game record): the input
// thread touches it only inside a GameAccess and, while a search uses gamePosition as
// its root, only after stopping that search. The search thread holds the game while it
// starts a search, while it plays its result and while it decides what comes next; it
// lets go as soon as the search runs on its own copy (when it sets interruptibleEvent).
// Neither thread ever waits for the other while holding the game.

#include "board/position.h"
#include "movegen/move.h"
#include "platform/event.h"

// wakeEvent: auto-reset, the thread sleeps on it. interruptibleEvent: set while the
// thread waits or searches, reset while it starts a search or plays its move.
// idleEvent: set exactly while the thread waits for work.
extern Event wakeEvent;
extern Event interruptibleEvent;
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

// Creates the events (all unset) and starts the search thread.
void startSearchThread();

// Posts a request (REQUEST_PLAY, REQUEST_ANALYSE, REQUEST_PONDER_GAME) to the idle
// thread; dropped while a search or a ponder runs or an earlier request is still being
// worked on.
void requestSearch(int code);
// Aborts any search (no move is played), also one that was requested but has not begun,
// and waits until the thread is idle. Never called while holding the game.
void stopSearch();
// Waits until the thread has finished what it was doing. Never called while holding
// the game.
void waitUntilIdle();
// An analysis of the game position without a time limit.
void startAnalysis();
struct SearchLimits;
// The search a "go" asks for, the limits turned into the search's inputs: an analysis
// when infinite, a ponder search when ponder, else a search in which the engine plays the
// side to move. With claimFinishedGame, a game that is already over is not searched: its
// result is printed instead. A search still running is stopped first.
void startGo(const SearchLimits& limits, bool claimFinishedGame);
// The start position as a new game: record, result and clocks cleared.
void newGame();
// The new game that a FEN starts: start is the position the game starts from.
void newGameFromFen(const Position& start);
// Reads the user's move text against position into coordinates and the promotion piece
// for applyCoordinateMove; files and rows the text does not give stay -1.
using MoveTextReader = void (*)(const char* text, const Position& position, int& fromFile, int& fromRow,
                                int& toFile, int& toRow, int& pieceCode, int& promotion);
// The opponent's move as text, read by readText against the game position once any search
// for the engine's side has stopped, limits holding the clock for the engine's answer; 1
// when it was played.
int playUserMove(const char* text, const SearchLimits& limits, MoveTextReader readText);
// The opponent's move as coordinates (see applyCoordinateMove); 1 when it was played.
int userMove(int fromFile, int fromRow, int toFile, int toRow, int pieceCode);
// The move the engine expects from the opponent in the game position, or NO_MOVE.
Move expectedReply();
// A copy of the root the current (or last) search started from; the thinking reports read
// their moves against it.
const Position& thinkingRoot();
void setThinkingRoot(const Position& root);

// Hooks the root search calls: the game record of its own move, the interruptible
// event, and announcing the move it played.
void recordMoveOnAnyThread(const Position& before, Move move, int promotion);
void setInterruptible(bool set);
void announceMove();
