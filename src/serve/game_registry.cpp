#include "serve/game_registry.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "control/options.h"
#include "control/search_thread.h"
#include "serve/game_review.h"
#include "serve/game_session.h"

namespace {

// The addresses of ended games kept for their pages' message, at most.
constexpr size_t MAX_CLOSED_IDS = 1024;
// How often the watcher looks at the clocks and the games that changed.
constexpr int WATCH_INTERVAL_MS = 50;

bool isClosedId(const GameRegistry& registry, const std::string& id) {
  for (const std::string& closed : registry.closed)
    if (closed == id) return true;
  return false;
}

// A new address, unlike every address handed out before that the registry still knows
// (the lock held): 64 random bits, so that a game's address cannot be guessed.
std::string newGameId(const GameRegistry& registry) {
  std::random_device random;
  for (;;) {
    char text[17];
    std::snprintf(text, sizeof(text), "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    std::string id = text;
    if (registry.live.count(id) == 0 && !isClosedId(registry, id)) return id;
  }
}

// The idle game used least recently (the lock held), or nullptr when every game is busy.
// Idle: its engine is not searching (an atomic read, which never waits for the engine).
std::shared_ptr<GameSession> leastRecentlyUsedIdle(const GameRegistry& registry) {
  std::shared_ptr<GameSession> found;
  for (const auto& [id, game] : registry.live) {
    if (searchActive(game->engine) || game->reviewing) continue;
    if (!found || game->lastUse < found->lastUse) found = game;
  }
  return found;
}

// The game leaves the registry (the lock held); its page will hear that it was closed.
void forget(GameRegistry& registry, const std::shared_ptr<GameSession>& game) {
  game->closed = true;
  registry.live.erase(game->id);
  registry.closed.push_back(game->id);
  while (registry.closed.size() > MAX_CLOSED_IDS) registry.closed.pop_front();
  if (registry.firstId == game->id) registry.firstId.clear();
}

// Ends a game that has left the registry, once the request that may hold its engine has
// finished.
void closeGame(GameSession& game) {
  // A review in progress stops, and gives the engine back first.
  askReviewToStop(game);
  waitForReviewEnd(game, 0);
  std::lock_guard<std::mutex> control(game.controlLock);
  joinReview(game);
  endGameSession(game);
}

void watchGames(GameRegistry* registry) {
  while (!registry->watcherQuit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(WATCH_INTERVAL_MS));
    std::vector<std::shared_ptr<GameSession>> games;
    {
      std::lock_guard<std::mutex> hold(registry->lock);
      for (const auto& [id, game] : registry->live) games.push_back(game);
    }
    for (const std::shared_ptr<GameSession>& game : games) watchGameSession(*game);
  }
}

}  // namespace

void startRegistry(GameRegistry& registry, int bound, const std::string& site) {
  registry.bound = bound;
  registry.site = site;
  if (const EngineOption* option = findOption("UCI_Elo")) {
    int defaultValue;
    optionRange(*option, defaultValue, registry.eloMinimum, registry.eloMaximum);
  }
  registry.watcherQuit = false;
  registry.watcher = std::thread(watchGames, &registry);
}

void stopRegistry(GameRegistry& registry) {
  registry.watcherQuit = true;
  if (registry.watcher.joinable()) registry.watcher.join();
  std::vector<std::shared_ptr<GameSession>> games;
  {
    std::lock_guard<std::mutex> hold(registry.lock);
    for (const auto& [id, game] : registry.live) games.push_back(game);
    registry.live.clear();
  }
  for (const std::shared_ptr<GameSession>& game : games) closeGame(*game);
}

std::shared_ptr<GameSession> openGame(GameRegistry& registry) {
  std::shared_ptr<GameSession> ended;
  auto game = std::make_shared<GameSession>();
  {
    std::lock_guard<std::mutex> hold(registry.lock);
    if (static_cast<int>(registry.live.size()) + registry.starting >= registry.bound) {
      ended = leastRecentlyUsedIdle(registry);
      if (!ended) return nullptr;
      forget(registry, ended);
    }
    game->id = newGameId(registry);
    ++registry.starting;
  }
  // The game that made room is ended before the new engine starts: there are never more
  // engines than the bound.
  if (ended) {
    closeGame(*ended);
    ended.reset();
  }
  game->site = registry.site;
  game->eloMinimum = registry.eloMinimum;
  game->eloMaximum = registry.eloMaximum;
  startGameSession(*game);
  std::lock_guard<std::mutex> hold(registry.lock);
  --registry.starting;
  game->lastUse = ++registry.useCount;
  registry.live[game->id] = game;
  return game;
}

FoundGame findGame(GameRegistry& registry, const std::string& id) {
  std::lock_guard<std::mutex> hold(registry.lock);
  auto at = registry.live.find(id);
  if (at != registry.live.end()) {
    at->second->lastUse = ++registry.useCount;
    return {at->second, GameLookup::LIVE};
  }
  return {nullptr, isClosedId(registry, id) ? GameLookup::CLOSED : GameLookup::UNKNOWN};
}

std::shared_ptr<GameSession> firstGame(GameRegistry& registry) {
  std::lock_guard<std::mutex> making(registry.firstGameLock);
  {
    std::lock_guard<std::mutex> hold(registry.lock);
    auto at = registry.live.find(registry.firstId);
    if (!registry.firstId.empty() && at != registry.live.end()) {
      at->second->lastUse = ++registry.useCount;
      return at->second;
    }
  }
  std::shared_ptr<GameSession> game = openGame(registry);
  if (!game) return nullptr;
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.firstId = game->id;
  return game;
}

int liveGames(GameRegistry& registry) {
  std::lock_guard<std::mutex> hold(registry.lock);
  return static_cast<int>(registry.live.size()) + registry.starting;
}
