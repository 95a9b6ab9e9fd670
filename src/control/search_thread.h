#pragma once
// An engine's search thread and the game it plays: the events through which the front
// end asks for searches and stops them, the requests the thread builds for the search,
// what it makes of each result (the move played and recorded, the decisions, the game's
// end), pondering, new games and the opponent's moves. Every function works on the engine
// it is handed (control/engine.h).
//
// Ownership of the game: the front end touches it only inside a GameAccess and, while a
// search uses the game position as its root, only after stopping that search. The search
// thread holds the game while it starts a search and while it plays its result and
// decides what comes next; it lets go while the search runs on the request's copy.
// Neither thread ever waits for the other while holding the game.

#include "board/position.h"
#include "control/engine.h"
#include "control/events.h"
#include "movegen/move.h"

// Starts the engine's search thread (its events are made first).
void startSearchThread(Engine& engine);
// Ends the search thread (and the helpers) once any search has stopped.
void stopSearchThread(Engine& engine);

// Posts a request to the idle thread; dropped while a search or a ponder runs or an
// earlier request is still being worked on.
void requestSearch(Engine& engine, EngineRequest request);
// Aborts any search (no move is played), also one that was requested but has not begun,
// and waits until the thread is idle. Never called while holding the game.
void stopSearch(Engine& engine);
// Asks the search in progress to play its best move now.
void requestMoveNow(Engine& engine);
// Waits until the thread has finished what it was doing. Never called while holding
// the game.
void waitUntilIdle(Engine& engine);
bool searchActive(const Engine& engine);
// The search in progress has been told to stop without playing (it ends within one
// search step): what it still reports is no longer of interest.
bool searchBeingStopped(const Engine& engine);
// An analysis of the game position without a time limit.
void startAnalysis(Engine& engine);
struct SearchLimits;
// The search a "go" asks for, the limits turned into the search's clock: an analysis when
// infinite, a ponder search when ponder, else a search in which the engine plays the side
// to move. With claimFinishedGame, a game that is already over is not searched: its end
// is told instead. A search still running is stopped first.
void startGo(Engine& engine, const SearchLimits& limits, bool claimFinishedGame);
// The engine plays neither side from now on (analysis, force mode, a stop); with stop, the
// search in progress is stopped too.
void playNeitherSide(Engine& engine, bool stop);
// The engine's answer for the game position as it stands, told to the front end as an
// ENGINE_MOVE that played nothing: what a search stopped from outside found.
void answerNow(Engine& engine);
// The start position as a new game: record, result and clocks cleared; the castling
// files those of the standard start.
void newGame(Engine& engine);
// The new game that a position starts: it is the game position and its start, its
// castling files those given (the files its kings and rooks show where these are not
// known).
void newGameFromPosition(Engine& engine, const Position& start, const CastlingFiles& files = CastlingFiles{});
// The new game that FEN text starts, its castling files read from it; false (and the
// game as it was) when the text is no position.
bool newGameFromFen(Engine& engine, const char* text, int length);
// Forgets the files of the game's castling rooks (a UCI "ucinewgame": the next position
// names them).
void forgetCastlingFiles(Engine& engine);
// The opponent's move as text, read against the game position once any search for the
// engine's side has stopped, limits holding the clock for the engine's answer; 1 when it
// was played.
int playUserMove(Engine& engine, const char* text, const SearchLimits& limits);
// A move of a position command ("position ... moves ..."), played on the game position
// and recorded; false when the text fits no legal move.
bool playGameMoveText(Engine& engine, const char* text);
// Takes plies half-moves back by replaying the game record.
void takeBackMoves(Engine& engine, int plies);
// A UCI "ponderhit": the expected move was played, and the ponder search in progress
// now runs against the clock; false when no ponder search is in progress (it has ended
// by itself).
bool hitPonderSearch(Engine& engine);
// The move the engine expects from the opponent in the game position, or NO_MOVE.
Move expectedReply(Engine& engine);
// The same in position, the game position or one after the engine's move outside it
// (the caller holds the game).
Move expectedReplyIn(Engine& engine, const Position& position);
// The engine's best move for position and the reply it expects after it, as a protocol
// names them: played when a move was just played (position is then the one after it),
// else the last search's best legal move for position.
EngineAnswer answerFor(Engine& engine, const Position& position, Move played);
// A copy of the root the current (or last) search started from, with the game's castling
// files; the thinking reports read their moves against it (on the search thread, or
// holding the game).
const EngineReports& thinkingReports(const Engine& engine);
// Whether the engine would accept a draw offer now.
bool engineAcceptsDraw(const Engine& engine);
// The result of a game the interface declares over, recorded in the game. The game ends
// where the interface says, also while the engine thinks or ponders: that search is given
// up first (no move of the engine's follows the result), and stays stopped.
void recordGameResult(Engine& engine, int result);
// After a declared result (recordGameResult): after the engine's loss the book line that
// led into it forgotten.
void endDeclaredGame(Engine& engine, int result);
// Judges position, a position of the game, and when the game is over sets its result and
// tells the front end how it ended; 1 then.
int settleGameEnd(Engine& engine, const Position& position);
