// The requests of the web page as `korvane serve` hands them to the game session: a name
// ("new", "move", "takeback", "draw", "resign", "position", "pgn", "goto", "analyse",
// "stop", or any other word) and a JSON body, one request a line ("move {"move":"e2e4"}").
// Every answer is 200, or a 4xx/503 status whose body is a JSON object with an "error"
// text; a refused request leaves the position and the moves as they were; after every
// request the page's state is valid JSON and the game's PGN is written.
//
// The engine answers within the request's line: a search still running afterwards is
// told to play its move now (an analysis is aborted), and the target waits for it.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "control/engine.h"
#include "control/search_thread.h"
#include "control/startup.h"
#include "fuzz_support.h"
#include "serve/session.h"

namespace {

using nlohmann::json;

constexpr size_t MAX_REQUESTS = 16;
constexpr size_t MAX_BODY_BYTES = 2048;

// The page's engine, started once with its session.
Engine& engineOnce() {
  static Engine* engine = [] {
    auto* made = new Engine();
    startEngine(*made);
    prepareNewGame(*made);
    startSession(*made, "127.0.0.1:8080");
    std::atexit([] {
      stopSession();
      stopSearchThread(engineOnce());
    });
    return made;
  }();
  return *engine;
}

json stateNow() {
  json state = json::parse(sessionStateJson(), nullptr, false);
  FUZZ_CHECK(state.is_object(), "the state is no JSON object");
  return state;
}

void settle() {
  Engine& engine = engineOnce();
  if (searchActive(engine)) {
    requestMoveNow(engine);
    if (stateNow()["analysing"] == true) stopSearch(engine);
  }
  waitUntilIdle(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engineOnce();
  // Every input starts as a page that has just been opened: a game with a long clock, so
  // that no flag falls while the input runs.
  sessionRequest("stop", "{}");
  settle();
  sessionRequest("new", R"({"color": "white", "minutes": 180, "increment": 0})");
  settle();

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

    const json before = stateNow();
    SessionReply reply = sessionRequest(name, body);
    const std::string where = name + " " + body.substr(0, 120);
    FUZZ_CHECK(reply.status == 200 || (reply.status >= 400 && reply.status < 500) || reply.status == 503, where);
    if (reply.status != 200) {
      json answer = json::parse(reply.body, nullptr, false);
      FUZZ_CHECK(answer.is_object() && answer.contains("error") && answer["error"].is_string(), where);
      const json after = stateNow();
      FUZZ_CHECK(after["fen"] == before["fen"], where);
      FUZZ_CHECK(after["moves"] == before["moves"], where);
    }
    settle();
    stateNow();
    FUZZ_CHECK(!sessionPgn().empty(), where);
  }
  return 0;
}
