#pragma once
// One engine: everything it writes while it runs, in one record. A front end (the UCI or
// WinBoard printer, a page's game, a review tool, a test) makes it, starts it
// (control/startup.h), drives it through engine control's functions, which all take it
// (control/search_thread.h and the rest of control/), and ends it. Many engines live side
// by side in one process: they share only the tables filled once at start-up (keys,
// geometry, the evaluation's tables, the bitbases and the book file), read-only.
//
// Fields that both the front end's thread and the engine's search thread touch are
// atomics (relaxed order suffices: each is a single word) or the game, which is handed
// over under its lock (GameAccess).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "board/position.h"
#include "book/book.h"
#include "control/decisions.h"
#include "control/events.h"
#include "control/game.h"
#include "control/limits.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "search/request.h"
#include "search/threads.h"

// What the front end asks the search thread to do.
enum class EngineRequest {
  PLAY,     // play the side to move (and, when the front end asks for it, ponder after the move)
  ANALYSE,  // analyse the game position until stopped
  PONDER,   // a UCI "go ponder": search the position the opponent is expected to reach
};

// What the search thread is doing: waiting, thinking (a request being worked on or a
// search for the engine's own move), or pondering.
enum class SearchActivity { IDLE = 0, THINKING = 1, PONDERING = 2 };

// The engine's side in the game: the opponent plays WHITE or BLACK, or neither (the
// engine plays no side: analysis, force mode, or a UCI "stop").
constexpr int NEITHER_SIDE = 3;

// How a limited engine (UCI_LimitStrength) spends the time of its move: at a natural
// pace, its work spread over the time it would use for the move, sleeping between steps
// so that it neither answers at once nor plays stronger with more time; or quickly, the
// same work (the same nodes, so the same strength) without sleeping, for players of quick
// games who would rather not wait.
enum LimitedPace : int { LIMITED_PACE_NATURAL = 0, LIMITED_PACE_QUICK = 1 };

// The options that matter to the searches (control/options.cpp sets them).
struct EngineOptions {
  std::atomic<int> chess960{0};
  std::atomic<int> multiPv{1};
  std::atomic<int> threads{1};
  std::atomic<int> limitStrength{0};
  std::atomic<int> elo{2000};
  std::atomic<long> nodesPerMove{0};  // the limited search's work a move for elo
  std::atomic<int> ownBook{1};
  std::atomic<int> limitedPace{LIMITED_PACE_NATURAL};
};

// How the front end wants its engine to behave where the protocols differ: choices it
// makes when it starts the engine (or when the interface says so), never a question of
// which protocol is in front.
struct EngineBehaviour {
  // Every request for a search gets its answer (an ENGINE_MOVE event), also one that
  // played nothing, and an analysis or a ponder search owes one until it is stopped or
  // hit (UCI, the page). Otherwise only a move played is told (WinBoard).
  std::atomic<int> answersEveryRequest{0};
  // The engine's own moves are played into the game (WinBoard, the page); otherwise the
  // game changes only by the front end's commands and a search leaves it as it was
  // (UCI, whose every "position" command sets the game afresh).
  std::atomic<int> playsIntoGame{1};
  // After its move the engine thinks on the opponent's time about the reply it expects
  // (WinBoard's "hard"); a UCI engine ponders only when told to ("go ponder").
  std::atomic<int> pondersAfterMove{0};
  // The engine may resign a lost game and offer and accept draws.
  int resignEnabled = 1;
  int drawOffersEnabled = 1;
  // Its searches tell every change of a line as it happens, also in the middle of an
  // iteration (a new best root move, a fail high as a lower bound, with several lines each
  // line as soon as it is found or changes), and twice a second where they stand
  // (SEARCH_PROGRESS), so that a display never stands still through a long iteration
  // (the page). Otherwise a search tells what the protocols print: a single line's
  // first score, fail highs and new best moves, and several lines only with their whole
  // iteration.
  std::atomic<int> reportsLiveLines{0};
};

// The front end's sink for the engine's events (control/events.h), with the front end's
// record as its context. Called on the front end's thread or the engine's search thread,
// one event at a time; nothing is told while it has no function.
struct EngineSink {
  void (*handle)(void* context, const EngineEvent& event) = nullptr;
  void* context = nullptr;
};

// What the engine keeps of its searches for the front end: the root the current (or last)
// search started from, which the reports read their moves against, with the game's
// castling files; and the root line of the last search (or book move), with its best move
// and the reply it expects.
struct EngineReports {
  Position root;
  CastlingFiles castling;
  int32_t lastLine[PV_ROW_WORDS] = {};
  // The best line told so far in the search in progress (the first of several), which
  // its progress reports carry; written and read by the search thread only.
  SearchLine bestLine;
};

struct Engine {
  EngineOptions options;
  EngineBehaviour behaviour;
  EngineSink sink;

  // The game, and the lock its two users take: the front end inside a GameAccess, the
  // search thread while it starts a search and while it plays its result.
  Game game;
  std::recursive_mutex gameLock;

  // The engine's side: who the opponent is.
  std::atomic<int> opponentSide{WHITE};

  // The limits in force, and the search the search thread runs with them.
  SearchPlan plan;
  SearchPool search;
  SearchRequest request;  // made afresh for each search (large: it is kept here)

  // The search thread and its handshake. wake: auto-reset, the thread sleeps on it.
  // idle: set exactly while the thread waits for work.
  JoinableThread thread;
  Event wake;
  Event idle;
  std::atomic<int> threadQuit{0};
  std::atomic<EngineRequest> requested{EngineRequest::PLAY};
  std::atomic<SearchActivity> activity{SearchActivity::IDLE};
  bool searchThreadHoldsGame = false;  // the search thread's own note
  // The engine has answered the request being worked on, or owes an answer to a search
  // the front end must stop or hit (answersEveryRequest).
  bool answered = false;
  std::atomic<int> answerOwed{0};
  // The search thread ponders the reply it expects after its own move (pondersAfterMove):
  // the opponent's move then comes from the position before that reply.
  bool ponderingOwnGuess = false;

  // Engine moves recorded so far, and the count when the current search began: the two
  // differ once the search (or the book) has played its move. The last one, and the piece
  // a pawn became with it (0 for another move).
  std::atomic<long> engineMovesRecorded{0};
  long movesBeforeThink = 0;
  Move lastEngineMove = NO_MOVE;
  int lastEnginePromotion = 0;

  EngineReports reports;

  // The strength limit of the search in progress, set as it starts, and the sleep steps
  // its limiter has taken so far (kept until the next search starts).
  std::atomic<int> runningLimited{0};
  std::atomic<long> runningNodesPerMove{0};
  std::atomic<int> runningPace{LIMITED_PACE_NATURAL};
  std::atomic<long> pacingSleepSteps{0};

  // Table changes asked for while a search ran: made by the search thread before its
  // next search (the table must not change under a running search).
  std::atomic<int> pendingHashMegabytes{0};
  std::atomic<int> pendingClear{0};

  GameDecisions decisions;
  // The book lines this engine has forgotten after the games it lost.
  BookMemory bookMemory;
};

// The front end's hold on its engine's game; it waits until the search thread lets go
// (which it does within one search step). Nested holds on the same thread are free.
struct GameAccess {
  explicit GameAccess(Engine& engine) : hold(engine.gameLock) {}
  std::lock_guard<std::recursive_mutex> hold;
};
