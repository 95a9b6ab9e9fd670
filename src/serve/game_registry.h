#pragma once
// The page's games, many at once: each has its own address (/game/ID, ID a random token
// of 16 hexadecimal digits) and its own engine, which thinks on its own thread. Their
// number has a bound: a new game beyond it ends the idle game (its engine not searching)
// used least recently, and is refused when every game is busy. The addresses of games
// ended that way are remembered, a bounded number of them, so that their pages can be told
// what became of them. One watcher thread looks after the clocks of all games.
//
// The registry's lock guards its tables only: nothing holds it while calling into an
// engine (starting or ending one included), and it is never taken while a session's lock
// is held.

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct GameSession;

// How many games a server holds at most, unless told otherwise, and the most it may be
// told.
constexpr int DEFAULT_GAME_BOUND = 8;
constexpr int MAX_GAME_BOUND = 64;

struct GameRegistry {
  // Fixed when the server starts: the bound, the served address (the PGN's Site tag) and
  // the range of the strength limit every game offers.
  int bound = DEFAULT_GAME_BOUND;
  std::string site;
  int eloMinimum = 0, eloMaximum = 0;

  std::mutex lock;
  std::map<std::string, std::shared_ptr<GameSession>> live;
  // Games whose engines are being started: they count towards the bound.
  int starting = 0;
  // The addresses of the games ended to make room, the newest last.
  std::deque<std::string> closed;
  // The game of the requests that name none (the page's first routes, /api/...).
  std::string firstId;
  // Held while the first game is found or made, so that two requests make only one.
  std::mutex firstGameLock;

  // Counts the requests for games: a game's lastUse is the count at its latest.
  std::atomic<long> useCount{0};
  std::atomic<bool> watcherQuit{false};
  std::thread watcher;
};

// What a game's address leads to.
enum class GameLookup { LIVE, CLOSED, UNKNOWN };
struct FoundGame {
  std::shared_ptr<GameSession> game;  // the game when it is live
  GameLookup lookup = GameLookup::UNKNOWN;
};

// Measures the strength limit's range and starts the watcher; no game is made yet.
void startRegistry(GameRegistry& registry, int bound, const std::string& site);
// Stops the watcher and ends every game.
void stopRegistry(GameRegistry& registry);

// A new game with its engine started, as an analysis board at the start position; when
// the bound is reached, the idle game used least recently is ended first. Nullptr when
// every game is busy.
std::shared_ptr<GameSession> openGame(GameRegistry& registry);
// The game at that address (counted as used), or what became of it.
FoundGame findGame(GameRegistry& registry, const std::string& id);
// The server's first game, made when first needed (and again when it was ended to make
// room); nullptr when it must be made and every game is busy.
std::shared_ptr<GameSession> firstGame(GameRegistry& registry);
// The number of games alive now (their engines started or being started).
int liveGames(GameRegistry& registry);
