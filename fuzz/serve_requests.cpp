// The requests of the web page as `korvane serve` hands them to a game's session: a name
// ("new", "move", "takeback", "draw", "resign", "position", "pgn", "goto", "select",
// "mainline", "promote", "delete", "undo", "analyse", "stop", or any other word) and a
// JSON body, one request a line ("move {"move":"e2e4"}").
// Every answer is 200, or a 4xx/503 status whose body is a JSON object with an "error"
// text; a refused request leaves the position and the moves as they were; after every
// request the page's state is valid JSON and the game's PGN is written.
//
// The line "reopen" makes a new game in the server's registry, which holds one game: the
// old one is ended to make room, and its requests then answer 404 with the link to a new
// game; the input goes on with the new one.
//
// The engine answers within the request's line: a search still running afterwards is
// told to play its move now (an analysis is aborted), and the target waits for it.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "control/engine.h"
#include "control/search_thread.h"
#include "fuzz_support.h"
#include "serve/game_registry.h"
#include "serve/game_session.h"
#include "serve/page_json.h"
#include "serve/pgn_export.h"
#include "serve/requests.h"

namespace {

using nlohmann::json;

constexpr size_t MAX_REQUESTS = 16;
constexpr size_t MAX_BODY_BYTES = 2048;

// The page's server, made once with room for one game, and the game the input plays.
struct FuzzServer {
  GameRegistry registry;
  std::shared_ptr<GameSession> game;
};

FuzzServer& serverOnce() {
  static FuzzServer* server = [] {
    auto* made = new FuzzServer();
    startRegistry(made->registry, 1, "127.0.0.1:8080");
    made->game = openGame(made->registry);
    std::atexit([] {
      serverOnce().game.reset();
      stopRegistry(serverOnce().registry);
    });
    return made;
  }();
  return *server;
}

json stateNow(GameSession& game) {
  json state = json::parse(sessionStateJson(game), nullptr, false);
  FUZZ_CHECK(state.is_object(), "the state is no JSON object");
  return state;
}

void settle(GameSession& game) {
  Engine& engine = game.engine;
  if (searchActive(engine)) {
    requestMoveNow(engine);
    if (stateNow(game)["analysing"] == true) stopSearch(engine);
  }
  waitUntilIdle(engine);
}

// A new game in place of the input's: the old one is closed to make room for it.
void reopen(FuzzServer& server) {
  std::shared_ptr<GameSession> old = server.game;
  server.game = openGame(server.registry);
  FUZZ_CHECK(server.game != nullptr, "an idle game makes room for a new one");
  FUZZ_CHECK(old->closed, "the old game is closed");
  FUZZ_CHECK(liveGames(server.registry) == 1, "one game at most");
  FUZZ_CHECK(findGame(server.registry, old->id).lookup == GameLookup::CLOSED, "its address says it was closed");
  SessionReply reply = sessionRequest(*old, "move", R"({"move": "e2e4"})");
  json answer = json::parse(reply.body, nullptr, false);
  FUZZ_CHECK(reply.status == 404 && answer.is_object() && answer["newGame"] == "/new", "a closed game's request");
  FUZZ_CHECK(sessionPgn(*old).status == 404, "a closed game's PGN");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzServer& server = serverOnce();
  // Every input starts as a page that has just been opened: a game with a long clock, so
  // that no flag falls while the input runs.
  sessionRequest(*server.game, "stop", "{}");
  settle(*server.game);
  sessionRequest(*server.game, "new", R"({"color": "white", "minutes": 180, "increment": 0})");
  settle(*server.game);

  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (size_t count = 0; start < text.size() && count < MAX_REQUESTS; ++count) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    size_t space = line.find(' ');
    std::string name = line.substr(0, space);
    std::string body = space == std::string::npos ? "" : line.substr(space + 1, MAX_BODY_BYTES);
    if (name == "reopen") {
      reopen(server);
      continue;
    }

    GameSession& game = *server.game;
    const json before = stateNow(game);
    SessionReply reply = sessionRequest(game, name, body);
    const std::string where = name + " " + body.substr(0, 120);
    FUZZ_CHECK(reply.status == 200 || (reply.status >= 400 && reply.status < 500) || reply.status == 503, where);
    if (reply.status != 200) {
      json answer = json::parse(reply.body, nullptr, false);
      FUZZ_CHECK(answer.is_object() && answer.contains("error") && answer["error"].is_string(), where);
      const json after = stateNow(game);
      FUZZ_CHECK(after["fen"] == before["fen"], where);
      FUZZ_CHECK(after["moves"] == before["moves"], where);
    }
    settle(game);
    stateNow(game);
    SessionReply pgn = sessionPgn(game);
    FUZZ_CHECK(pgn.status == 200 && !pgn.body.empty(), where);
  }
  return 0;
}
