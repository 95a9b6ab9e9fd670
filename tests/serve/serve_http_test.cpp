// The web page's server through a real HTTP client: `korvane serve` runs as a child
// process on a free port, and the tests play, analyse, download and misbehave as a page
// (or a page of another site) would.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "board/position.h"
#include "control/startup.h"
#include "movegen/fen.h"
#include "protocol/engine_process.h"
#include "serve/game_view.h"

using nlohmann::json;

namespace {

// One game's requests: under the game's own address (/game/ID/api/...), or under the
// first routes (/api/...) with the Cookie header a browser would send, if any.
struct GameClient {
  int port = 0;
  std::string api = "/api";
  httplib::Headers headers;
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }
  // The state, or null when the answer is not 200.
  json state() const {
    auto response = client().Get((api + "/state").c_str(), headers);
    return response && response->status == 200 ? json::parse(response->body) : json();
  }
  // GETs one of the game's addresses; the status, and the answer's JSON. An event stream
  // is left as soon as it is answered: its status is all this asks for.
  int get(const std::string& name, json* answer = nullptr) const {
    int status = 0;
    std::string body;
    client().Get((api + "/" + name).c_str(), headers,
                 [&](const httplib::Response& response) {
                   status = response.status;
                   return response.get_header_value("Content-Type") != "text/event-stream";
                 },
                 [&](const char* data, size_t length) {
                   body.append(data, length);
                   return true;
                 });
    if (answer != nullptr) *answer = json::parse(body, nullptr, false);
    return status;
  }
  // POSTs a request; the status, and the answer's JSON.
  int post(const std::string& name, const std::string& body, json* answer = nullptr) const {
    auto response = client().Post((api + "/" + name).c_str(), headers, body, "application/json");
    if (!response) return 0;
    if (answer != nullptr) *answer = json::parse(response->body, nullptr, false);
    return response->status;
  }
  int post(const std::string& name, const json& body, json* answer = nullptr) const {
    return post(name, body.dump(), answer);
  }
  // Polls the state until it satisfies condition; the last state seen.
  template <typename Condition>
  json waitFor(Condition condition, int timeoutMs = 20000) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    json s = state();
    while (!condition(s) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s = state();
    }
    return s;
  }
};

// A server of its own for each test, on a port the system chose; arguments are added to
// `korvane serve --port 0`.
struct Server {
  EngineProcess process;
  int port = 0;
  explicit Server(const std::vector<std::string>& arguments = {}) : process(serveArguments(arguments)) {
    std::string line = process.waitFor("Korvane serves", 20000);
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) port = std::stoi(match[1]);
  }
  static std::vector<std::string> serveArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"serve", "--port", "0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  httplib::Client client() const { return firstGame().client(); }
  // The first routes without a cookie: the server's first game.
  GameClient firstGame() const { return GameClient{port, "/api", {}}; }
  // The game at its own address.
  GameClient game(const std::string& id) const { return GameClient{port, "/game/" + id + "/api", {}}; }
  // The first routes with the browser's cookie naming the game.
  GameClient cookieJar(const std::string& id) const {
    return GameClient{port, "/api", {{"Cookie", "theme=dark; korvane_game=" + id}}};
  }
  // A new game through /new: its address's ID ("" when none was made).
  std::string newGame() const {
    auto response = client().Get("/new");
    if (!response || response->status != 303) return "";
    const std::string location = response->get_header_value("Location");
    return location.rfind("/game/", 0) == 0 ? location.substr(6) : "";
  }
  json state() const { return firstGame().state(); }
  int post(const std::string& name, const std::string& body, json* answer = nullptr) const {
    return firstGame().post(name, body, answer);
  }
  int post(const std::string& name, const json& body, json* answer = nullptr) const {
    return firstGame().post(name, body, answer);
  }
  template <typename Condition>
  json waitFor(Condition condition, int timeoutMs = 20000) const {
    return firstGame().waitFor(condition, timeoutMs);
  }
};

// Collects the whole list of moves, including those after the current ply when the game has been
// stepped back, so two results can be compared as whole games.
std::vector<std::string> sanMoves(const json& state) {
  std::vector<std::string> moves;
  for (const json& m : state["moves"]) moves.push_back(m["san"]);
  return moves;
}

// How many times word stands in text.
size_t countOf(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class ServeHttp : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to talk to
  // port 0.
  void SetUp() override { ASSERT_GT(server.port, 0) << "the server printed no address"; }
  // A sanitizer build's server reports what it found on its error output.
  void TearDown() override {
    // The server is a member of the fixture and so still exists here; its error output is read
    // before it is destroyed. The two words cover the sanitizers' report headings and the "runtime
    // error" lines of the undefined behaviour sanitizer.
    const std::string errors = server.process.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }
  // GoogleTest constructs a new fixture object for each test, so each one starts with its own
  // server process and no game left over from another.
  Server server;
};

TEST_F(ServeHttp, ThePageAndItsPackagesComeFromTheExecutableAndNothingElse) {
  httplib::Client client = server.client();
  // The first address leads on to a game's own, which serves the page.
  client.set_follow_location(true);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/app.js"), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  auto board = client.Get("/cm-chessboard/src/Chessboard.js");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->status, 200);
  EXPECT_NE(board->body.find("export class Chessboard"), std::string::npos);
  auto pieces = client.Get("/cm-chessboard/assets/pieces/standard.svg");
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->status, 200);
  // The page's icon, also where browsers look for one without asking the page.
  for (const char* path : {"/favicon.svg", "/favicon.ico"}) {
    auto icon = client.Get(path);
    ASSERT_TRUE(icon) << path;
    EXPECT_EQ(icon->status, 200) << path;
    EXPECT_EQ(icon->get_header_value("Content-Type").rfind("image/svg+xml", 0), 0u) << path;
  }
  // Paths that would reach files on a server that had any.
  for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "/web/index.html",
                           "/cm-chessboard/package.json", "/app.js/.."}) {
    auto response = client.Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_TRUE(response->status == 404 || response->status == 400) << path << ": " << response->status;
    EXPECT_EQ(response->body.find("root:"), std::string::npos) << path;
  }
}

TEST_F(ServeHttp, AForeignHostOrAnotherSitesPageIsRefused) {
  const json before = server.state();
  httplib::Client client = server.client();
  auto rebound = client.Get("/api/state", {{"Host", "attacker.example:" + std::to_string(server.port)}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
  auto reboundMove = client.Post("/api/move", {{"Host", "attacker.example"}}, R"({"move":"e2e4"})", "application/json");
  ASSERT_TRUE(reboundMove);
  EXPECT_EQ(reboundMove->status, 403);
  auto foreign =
      client.Post("/api/move", {{"Origin", "http://attacker.example"}}, R"({"move":"e2e4"})", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  EXPECT_NE(foreign->body.find("another site"), std::string::npos);
  // This request carries no Origin header, so the refusal has to come from Sec-Fetch-Site, which
  // browsers set themselves.
  auto crossSite =
      client.Post("/api/move", {{"Sec-Fetch-Site", "cross-site"}}, R"({"move":"e2e4"})", "application/json");
  ASSERT_TRUE(crossSite);
  EXPECT_EQ(crossSite->status, 403);
  // The refused move is one the server accepts a few lines further on, so an unchanged position
  // shows that the refusals came before any move was made.
  EXPECT_EQ(server.state()["fen"], before["fen"]) << "no refused request moved a piece";
  // The page's own origin, and the other name of the loopback, are served.
  auto own = client.Post("/api/move", {{"Origin", "http://127.0.0.1:" + std::to_string(server.port)}},
                         R"({"move":"e2e4"})", "application/json");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  auto local = client.Get("/api/state", {{"Host", "localhost:" + std::to_string(server.port)}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
}

TEST_F(ServeHttp, BadInputIsAnsweredWithAClearErrorAndTheGameStaysAsItWas) {
  ASSERT_EQ(server.post("new", json{{"color", "white"}, {"minutes", 5}}), 200);
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  const json before = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  ASSERT_EQ(before["moves"].size(), 2u) << "the engine answers";
  struct Case {
    const char* request;
    std::string body;
    int status;
    const char* says;
  };
  const std::string hugePgn = "{\"pgn\":\"" + std::string(300 * 1024, 'a') + "\"}";
  const Case cases[] = {
      {"move", "{\"move\": \"e7e5\"", 400, "not JSON"},
      {"move", "[\"e7e5\"]", 400, "JSON object"},
      {"move", R"({"move": "e7e4"})", 400, "illegal move"},
      {"move", R"({"move": "a1a8"})", 400, "illegal move"},
      {"move", R"({"move": "e7"})", 400, "squares"},
      {"move", R"({"move": "e9e1"})", 400, "squares"},
      {"move", R"({"move": 42})", 400, "squares"},
      // The message quotes the first bytes of the value, which here end inside a letter.
      {"move", R"({"move": ["aééééééééééééééé"]})", 400, "squares"},
      {"move", R"({"move": "e2e4x"})", 400, "squares"},
      {"move", R"({})", 400, "no move"},
      {"move", R"({"moves": ["d7d5", "d2d4"]})", 400, "one move at a time"},
      {"position", R"({"fen": "8/8/8/8/8/8/8/8 w - - 0 1"})", 400, "not a legal position"},
      {"position", R"({"fen": "4k3/8/8/8/8/8/8/8 w - - 0 1"})", 400, "not a legal position"},
      {"position", R"({"fen": "4k2R/8/8/8/8/8/8/4K3 w - - 0 1"})", 400, "not a legal position"},
      {"position", R"({"fen": 7})", 400, "text"},
      {"position", R"({"moves": ["e2e4", "e2e4"]})", 400, "illegal move: e2e4"},
      {"new", R"({"elo": 100})", 400, "elo must be"},
      {"new", R"({"elo": 99999})", 400, "elo must be"},
      {"new", R"({"elo": "1500"})", 400, "elo must be"},
      {"new", R"({"minutes": 0})", 400, "minutes must be"},
      {"new", R"({"minutes": 181})", 400, "minutes must be"},
      {"new", R"({"minutes": 2.5})", 400, "minutes must be"},
      {"new", R"({"increment": -1})", 400, "increment must be"},
      {"new", R"({"secondsPerMove": 1000})", 400, "secondsPerMove must be"},
      {"new", R"({"seconds": 10})", 400, "seconds must be"},
      {"new", R"({"seconds": 60})", 400, "seconds must be"},
      {"new", R"({"color": "green"})", 400, "color"},
      {"new", R"({"color": 10})", 400, "color"},
      {"new",
       R"({"fen": "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 and more text to make it long........................................................"})",
       400, "not a legal position"},
      {"analyse", R"({"lines": 0})", 400, "lines must be"},
      {"analyse", R"({"lines": 6})", 400, "lines must be"},
      {"goto", R"({"ply": 1})", 409, "not during a game"},
      {"pgn", R"({"pgn": "1. e4 e5 2. Ke3"})", 400, "2. Ke3 is not a legal move"},
      {"pgn", R"({"pgn": 5})", 400, "text of a game"},
      {"pgn", hugePgn, 413, "too large"},
      {"teleport", R"({})", 404, "no such request"},
  };
  for (const Case& c : cases) {
    json answer;
    int status = server.post(c.request, c.body, &answer);
    EXPECT_EQ(status, c.status) << c.request << " " << c.body.substr(0, 80);
    ASSERT_TRUE(answer.is_object() && answer.contains("error")) << c.request << " " << c.body.substr(0, 80);
    EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos)
        << c.request << ": " << answer["error"];
    const json after = server.state();
    EXPECT_EQ(after["fen"], before["fen"]) << c.request << " " << c.body.substr(0, 80);
    EXPECT_EQ(after["moves"], before["moves"]) << c.request;
    EXPECT_EQ(after["mode"], "play") << c.request;
  }
}

TEST_F(ServeHttp, AGameIsPlayedAgainstTheEngineWithBothClocksRunning) {
  ASSERT_EQ(server.post("new", json{{"color", "white"}, {"minutes", 1}, {"increment", 1}, {"elo", 1500}}), 200);
  json state = server.state();
  EXPECT_EQ(state["mode"], "play");
  // No clock runs before a side's first move.
  EXPECT_EQ(state["clock"]["running"], "");
  EXPECT_EQ(state["elo"], 1500);
  EXPECT_EQ(state["legal"].size(), 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.state()["clock"]["white"].get<long>(), 60000) << "the first move is untimed";
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  state = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  ASSERT_EQ(state["moves"].size(), 2u) << "the engine answers";
  // Both sides have moved: from now on the clock of the side to move runs.
  EXPECT_EQ(state["clock"]["running"], "white");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(server.state()["clock"]["white"].get<long>(), 60000 - 200) << "the player's clock runs";
  ASSERT_EQ(server.post("move", json{{"move", "d2d4"}}), 200);
  state = server.state();
  EXPECT_GT(state["clock"]["white"].get<long>(), 60000 - 1000) << "the increment is added";
  state = server.waitFor([](const json& s) { return s["moves"].size() == 4; });
  ASSERT_EQ(state["moves"].size(), 4u) << "the engine answers again";
  ASSERT_EQ(server.post("takeback", json::object()), 200);
  EXPECT_FALSE(state["engineThinking"]);
  // A book move may come back within the millisecond, so only the increment is certain here;
  // the engine's clock running is checked below, out of the book.
  EXPECT_LE(state["clock"]["black"].get<long>(), 61000);
  // The engine's score after each move, for the graph.
  ASSERT_GE(state["scores"].size(), 2u);
  EXPECT_FALSE(state["scores"][1].is_null());
  // Taking back returns to the player's turn before the player's move.
  ASSERT_EQ(server.post("takeback", json::object()), 200);
  state = server.state();
  EXPECT_EQ(state["ply"], 0);
  EXPECT_EQ(state["clock"]["running"], "white");
  json answer;
  EXPECT_EQ(server.post("takeback", json::object(), &answer), 409);
  // A draw offer in the opening is declined; resigning ends the game.
  ASSERT_EQ(server.post("draw", json::object(), &answer), 200);
  EXPECT_EQ(answer["accepted"], false);
  ASSERT_EQ(server.post("resign", json::object()), 200);
  state = server.state();
  EXPECT_TRUE(state["over"]);
  EXPECT_EQ(state["result"], "0-1");
  EXPECT_EQ(state["clock"]["running"], "");
  EXPECT_EQ(server.post("move", json{{"move", "e2e4"}}, &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("over"), std::string::npos);

  // Out of the book, with two seconds a move: that time is the engine's, the player has
  // no clock to lose on; the player cannot move in the engine's turn.
  ASSERT_EQ(server.post("new", json{{"color", "white"},
                                    {"secondsPerMove", 2},
                                    {"fen", "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"}}),
            200);
  state = server.state();
  EXPECT_EQ(state["clock"]["running"], "");
  EXPECT_EQ(state["clock"]["untimed"], "white");
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  EXPECT_FALSE(server.state()["over"]) << "the player does not lose on time";
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  state = server.state();
  EXPECT_TRUE(state["engineThinking"]);
  EXPECT_EQ(state["legal"].size(), 0u) << "no moves for the player while the engine is to move";
  EXPECT_EQ(server.post("move", json{{"move", "d2d4"}}, &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("engine's move"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state = server.state();
  if (state["engineThinking"] == true) {
    EXPECT_LT(state["clock"]["black"].get<long>(), 2000 - 200) << "the engine's clock runs while it thinks";
  }
}

TEST_F(ServeHttp, EveryEndOfAGameIsToldWithItsResult) {
  struct Case {
    json game;
    std::vector<std::string> moves;  // the player's
    const char* result;
    const char* reason;
  };
  const Case cases[] = {
      // The player mates; the engine mates; stalemate; a bare king against a knight.
      {{{"color", "white"}, {"fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}}, {"a1a8"}, "1-0", "White mates"},
      {{{"color", "black"}, {"fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}}, {}, "1-0", "White mates"},
      {{{"color", "white"}, {"fen", "k7/8/1Q6/8/8/8/8/4K3 w - - 0 1"}}, {"b6c7"}, "1/2-1/2", "stalemate"},
      {{{"color", "white"}, {"fen", "k7/8/8/8/8/8/1r6/KN6 w - - 0 1"}}, {"a1b2"}, "1/2-1/2", "insufficient material"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(server.post("new", c.game), 200) << c.game.dump();
    for (const std::string& move : c.moves) EXPECT_EQ(server.post("move", json{{"move", move}}), 200) << move;
    json state = server.waitFor([](const json& s) { return s["over"] == true; });
    EXPECT_TRUE(state["over"]) << c.game.dump();
    EXPECT_EQ(state["result"], c.result) << c.game.dump();
    EXPECT_NE(state["reason"].get<std::string>().find(c.reason), std::string::npos) << state["reason"];
    EXPECT_EQ(state["clock"]["running"], "");
  }
}

TEST_F(ServeHttp, AnalysisLinesArriveAsEventsAtMostTenTimesASecond) {
  ASSERT_EQ(server.post("position", json{{"fen", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"}}),
            200);
  ASSERT_EQ(server.post("analyse", json{{"lines", 3}}), 200);
  // The events until the first line has gone three iterations deeper than when it came
  // (however fast this machine searches), or half a minute.
  std::vector<json> events;
  std::string pending;
  int firstSeen = 0, deepest = 0;
  auto started = std::chrono::steady_clock::now();
  httplib::Client client = server.client();
  // The network may split an event between two chunks or put several into one, so the text is
  // gathered in pending and cut at each blank line, which ends an event. An unfinished rest waits
  // for the next chunk.
  client.Get("/api/events", [&](const char* data, size_t length) {
    pending.append(data, length);
    size_t end;
    while ((end = pending.find("\n\n")) != std::string::npos) {
      std::string event = pending.substr(0, end);
      pending.erase(0, end + 2);
      size_t at = event.find("data: ");
      if (at == std::string::npos) continue;
      // The 6 is the length of "data: ", so what is parsed is the JSON alone.
      events.push_back(json::parse(event.substr(at + 6)));
      // Depth counts only from events with all three lines, as the search may not have filled them
      // yet.
      if (events.back()["searchLines"].size() == 3) {
        deepest = events.back()["searchLines"][0]["depth"];
        if (firstSeen == 0) firstSeen = deepest;
      }
    }
    // Returning false makes the client drop the stream and Get return. With a first depth of 8,
    // that happens once depth 11 arrives. The half minute is tested only when a chunk comes in.
    return !(firstSeen > 0 && deepest >= firstSeen + 3) &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(30);
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_GE(events.size(), 3u);
  // Ten events a second, plus two for the state sent on connecting and for one at the edge of the
  // measured time: 3 seconds allow 32.
  EXPECT_LE(static_cast<double>(events.size()), 10.0 * seconds + 2) << "events over " << seconds << " s";
  int firstDepth = 0, lastDepth = 0;
  for (const json& state : events) {
    if (state["searchLines"].size() < 3) continue;
    // A set drops repeats, so a size of 3 means that the three lines start with three different
    // moves.
    std::set<std::string> firstMoves;
    for (const json& line : state["searchLines"]) {
      ASSERT_FALSE(line["moves"].empty());
      firstMoves.insert(line["moves"][0]["san"]);
      EXPECT_TRUE(line["score"].contains("cp") || line["score"].contains("mate"));
      EXPECT_GE(line["nodes"].get<long>(), 0);
    }
    EXPECT_EQ(firstMoves.size(), 3u) << "three different moves";
    int depth = state["searchLines"][0]["depth"];
    if (firstDepth == 0) firstDepth = depth;
    lastDepth = depth;
  }
  EXPECT_GT(lastDepth, firstDepth) << "the lines go deeper while the page watches";
  // A move of a line is played on the board; the analysis goes on from there.
  json state = server.state();
  ASSERT_FALSE(state["searchLines"].empty());
  std::string first = state["searchLines"][0]["moves"][0]["uci"];
  ASSERT_EQ(server.post("move", json{{"moves", json::array({first})}}), 200);
  state = server.state();
  // The position was set without moves, so the list holds just the one played from the line.
  EXPECT_EQ(state["moves"].size(), 1u);
  EXPECT_TRUE(state["analysing"]);
  ASSERT_EQ(server.post("stop", json::object()), 200);
  EXPECT_FALSE(server.state()["analysing"]);
}

TEST_F(ServeHttp, TheGameDownloadsAsPgnThatPgnExtractReadsAndLoadsBack) {
  // A promotion, a capture and a check in a game that the engine answers.
  ASSERT_EQ(
      server.post(
          "new",
          json{{"color", "white"}, {"minutes", 2}, {"increment", 0}, {"fen", "4k3/P7/8/8/8/8/p7/R3K3 w - - 0 1"}}),
      200);
  // The new queen on a8 checks the king on e8 along the empty rank, so Black must deal with the
  // check. The black pawn on a2 is blocked by the rook on a1, which is why a1a2 can be sent
  // whatever the reply.
  ASSERT_EQ(server.post("move", json{{"move", "a7a8q"}}), 200);
  json state = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  ASSERT_EQ(server.post("move", json{{"move", "a1a2"}}), 200);
  // Waits for the engine's second reply, or the end of the game. Otherwise a move could be added
  // between the download and the list of moves it is later compared with, and the two would
  // differ.
  state = server.waitFor([](const json& s) { return s["moves"].size() >= 4 || s["over"] == true; });
  auto response = server.client().Get("/api/pgn");
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  const std::string pgn = response->body;
  EXPECT_NE(response->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
  EXPECT_NE(pgn.find("1. a8=Q+"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("Rxa2"), std::string::npos) << pgn;
  // Two minutes are written as 120 seconds, with no increment part when it is 0. No elo was sent
  // with the new game, so the strength tag says full.
  EXPECT_NE(pgn.find("[TimeControl \"120\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[EngineStrength \"full\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[FEN \"4k3/P7/8/8/8/8/p7/R3K3 w - - 0 1\"]"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find(std::string("[Black \"") + ENGINE_NAME + "\"]"), std::string::npos) << pgn;

  // Debian's pgn-extract reads it as one game without complaint, with the same moves.
  char folder[] = "/tmp/korvane-pgn-XXXXXX";
  // mkdtemp writes the name it made over the XXXXXX in place, which is why folder is a writable
  // array and not a pointer to a literal.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/game.pgn";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // pgn-extract opens the file.
  std::ofstream(file) << pgn;
  // Debian installs it under /usr/games, which a PATH may lack.
  std::string extract =
      std::system("command -v pgn-extract >/dev/null") == 0 ? "pgn-extract" : "/usr/games/pgn-extract";
  std::string command =
      extract + " -s --nocomments -Wsan -o " + folder + "/out.pgn " + file + " 2>" + folder + "/errors.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream errorsFile(std::string(folder) + "/errors.txt"), outFile(std::string(folder) + "/out.pgn");
  // The extra parentheses keep this from being read as a function declaration; the empty braces
  // stand for the end-of-stream iterator.
  std::string errors((std::istreambuf_iterator<char>(errorsFile)), {});
  std::string out((std::istreambuf_iterator<char>(outFile)), {});
  // Leaving off the first letter finds both "Error" and "error", and likewise "Illegal" and
  // "illegal" below.
  EXPECT_EQ(errors.find("rror"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("llegal"), std::string::npos) << errors;
  EXPECT_NE(out.find("a8=Q+"), std::string::npos) << out;
  std::filesystem::remove_all(folder);

  // Loaded back, the game has the same moves; stepping through it moves the position.
  const std::vector<std::string> played = sanMoves(server.state());
  ASSERT_EQ(server.post("pgn", json{{"pgn", pgn}}), 200);
  state = server.state();
  EXPECT_EQ(state["mode"], "analyse");
  EXPECT_EQ(sanMoves(state), played);
  EXPECT_EQ(state["ply"], played.size());
  ASSERT_EQ(server.post("goto", json{{"ply", 1}}), 200);
  state = server.state();
  EXPECT_EQ(state["ply"], 1);
  EXPECT_EQ(sanMoves(state), played) << "the rest of the game stays to step forward through";
  json answer;
  // Plies run from 0, before the first move, to the number of moves, so one more than that is
  // refused.
  EXPECT_EQ(server.post("goto", json{{"ply", static_cast<int>(played.size()) + 1}}, &answer), 400);
  // The PGN of the game looked back through is still the whole game.
  auto again = server.client().Get("/api/pgn");
  ASSERT_TRUE(again);
  EXPECT_NE(again->body.find("Rxa2"), std::string::npos) << again->body;
  // Writing the whole game out must not move the place the user had stepped to.
  EXPECT_EQ(server.state()["ply"], 1);
}

TEST_F(ServeHttp, AGameInPgnIsReadPastCommentsVariationsAndAnnotations) {
  const std::string pgn =
      "[Event \"x\"]\n[White \"a \\\"b\\\"\"]\n\n1. e4 {best by test} e5 $1 2. Nf3 (2. f4 exf4 (2... d5)) 2... Nc6!? "
      "; a comment to the end of the line\n3. Bb5 a6 4.Ba4 Nf6 5. O-O *\n\n[Event \"next\"]\n1. d4 *\n";
  ASSERT_EQ(server.post("pgn", json{{"pgn", pgn}}), 200);
  const std::vector<std::string> expected = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O"};
  EXPECT_EQ(sanMoves(server.state()), expected);
  // A Chess960 game with its castling.
  const std::string fischer =
      "[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"bqrkrnnb/pppppppp/8/8/8/8/PPPPPPPP/BQRKRNNB w EClc - 0 1\"]\n\n"
      "1. Nh3 Nh6 2. Ng3 Ng6 3. O-O *";
  ASSERT_EQ(server.post("pgn", json{{"pgn", fischer}}), 200);
  json state = server.state();
  EXPECT_TRUE(state["chess960"]);
  ASSERT_EQ(state["moves"].size(), 5u);
  EXPECT_EQ(state["moves"][4]["san"], "O-O");
  EXPECT_EQ(state["moves"][4]["uci"], "d1e1") << "Chess960 castling is the king taking its rook";
  // Back before it, the castling move is listed with the square its king lands on.
  ASSERT_EQ(server.post("goto", json{{"ply", 4}}), 200);
  state = server.state();
  bool listed = false;
  for (const json& move : state["legal"])
    if (move["san"] == "O-O") listed = move["from"] == "d1" && move["to"] == "e1" && move["kingTo"] == "g1";
  EXPECT_TRUE(listed) << state["legal"].dump();
  // Its review, at a depth a position: every move, the castling too, is played into the
  // engine and scored, and the game is left as it was.
  json answer;
  ASSERT_EQ(server.post("review", json{{"depth", 4}}, &answer), 200) << answer;
  EXPECT_EQ(answer["review"]["budget"], "depth 4");
  state = server.waitFor([](const json& s) { return s["review"]["done"] == true && s["review"]["running"] == false; });
  EXPECT_FALSE(state["review"]["stopped"]) << state["review"];
  EXPECT_FALSE(state["review"].contains("problem")) << state["review"];
  EXPECT_EQ(state["review"]["total"], 6);
  EXPECT_EQ(state["review"]["searched"], 6);
  ASSERT_EQ(state["scores"].size(), 6u);
  for (const json& score : state["scores"]) EXPECT_FALSE(score.is_null()) << state["scores"];
  EXPECT_EQ(state["moves"][4]["uci"], "d1e1");
  EXPECT_TRUE(state["chess960"]);
}

// The page's review: Black's 3... Nf6?? allows the mate, and a few thousand nodes a
// position find it. The blunder is marked on the move, its better line goes in beside it,
// the graph has a score for every position, and the PGN download holds the review. A
// second review replaces the first instead of writing it again.
TEST_F(ServeHttp, AReviewMarksTheBlunderAndTheDownloadHoldsIt) {
  ASSERT_EQ(server.post("pgn", json{{"pgn", "1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0"}}), 200);
  auto reviewed = [](const json& s) { return s["review"]["done"] == true && s["review"]["running"] == false; };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first review" : "second review");
    json answer;
    ASSERT_EQ(server.post("review", json{{"nodes", 2000}}, &answer), 200) << answer.dump();
    const json state = server.waitFor(reviewed, 60000);
    ASSERT_TRUE(reviewed(state)) << state["review"].dump();
    EXPECT_EQ(state["review"]["black"]["blunders"], 1);
    EXPECT_EQ(state["review"]["white"]["blunders"], 0);
    EXPECT_LT(state["review"]["black"]["accuracy"].get<double>(), state["review"]["white"]["accuracy"].get<double>());
    const json& tree = state["tree"];
    const int blunder = state["moves"][5]["node"];
    EXPECT_EQ(tree[blunder]["nags"], json::array({4}));
    EXPECT_EQ(tree[blunder]["comment"].get<std::string>().rfind("[%eval #1] Blunder.", 0), 0u) << tree[blunder];
    // The better line is a variation beside the blunder; the game's own line is kept.
    const int before = tree[blunder]["parent"];
    EXPECT_EQ(tree[before]["children"].size(), 2u);
    EXPECT_EQ(sanMoves(state).back(), "Qxf7#");
    ASSERT_EQ(state["scores"].size(), 8u);
    for (const json& score : state["scores"]) EXPECT_FALSE(score.is_null()) << state["scores"];
    auto download = server.client().Get("/api/pgn");
    ASSERT_TRUE(download);
    const std::string pgn = download->body;
    EXPECT_NE(pgn.find("Nf6 $4"), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("{[%eval #1] Blunder."), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("Bc4 {[%eval "), std::string::npos) << pgn;
    EXPECT_NE(pgn.find("[BlackAccuracy \""), std::string::npos) << pgn;
    auto count = [&pgn](const std::string& word) { return countOf(pgn, word); };
    EXPECT_EQ(count("$4"), 1u) << pgn;
    EXPECT_EQ(count("Blunder."), 1u) << pgn;
    EXPECT_EQ(count("Reviewed by"), 1u) << pgn;
    EXPECT_EQ(count("(3..."), 1u) << pgn;
  }
  // Undo takes back the second review (the first one's marks and summary are shown), then
  // the first: the game as loaded, with no summary of a review it no longer has.
  json answer;
  ASSERT_EQ(server.post("undo", json::object(), &answer), 200);
  EXPECT_TRUE(answer["review"]["done"]);
  EXPECT_EQ(answer["review"]["black"]["blunders"], 1);
  EXPECT_EQ(answer["tree"][answer["moves"][5]["node"].get<int>()]["nags"], json::array({4}));
  ASSERT_EQ(server.post("undo", json::object(), &answer), 200);
  EXPECT_FALSE(answer["review"]["done"]) << answer["review"];
  EXPECT_FALSE(answer["tree"][answer["moves"][5]["node"].get<int>()].contains("nags"));
  EXPECT_EQ(answer["tree"].size(), 8u) << "the better line went with its review";

  // The same game as korvane annotate writes it, with a player's note: the page's review
  // replaces the file's instead of writing its own beside it, and keeps the note.
  const std::string fromFile =
      "[Event \"?\"]\n[Result \"1-0\"]\n[Annotator \"Korvane 2.960r\"]\n[BlackAccuracy \"14.7\"]\n\n"
      "{Reviewed by Korvane 2.960r, 3000 nodes a position. White: accuracy 92.8,\naverage centipawn loss 16, 0 "
      "inaccuracies, 0 mistakes, 0 blunders. Black:\naccuracy 14.7, average centipawn loss 508, 0 inaccuracies, 0 "
      "mistakes, 1\nblunder.} 1. e4 {[%eval 0.00]} 1... e5 {[%eval 0.08]} 2. Qh5 {[%eval -0.12]} 2... Nc6\n"
      "{[%eval 0.04]} 3. Bc4 {[%eval -0.24]} 3... Nf6 $4 {[%eval #1] Blunder. g6 was best. my note} (3... g6\n"
      "{[%eval -0.24]} 4. Qf3 Nf6) 4. Qxf7# {[%eval #0]} 1-0\n";
  ASSERT_EQ(server.post("pgn", json{{"pgn", fromFile}}), 200);
  ASSERT_EQ(server.post("goto", json{{"ply", 3}}), 200);
  ASSERT_EQ(server.post("review", json{{"nodes", 2000}}, &answer), 200) << answer.dump();
  const json state = server.waitFor(reviewed, 60000);
  ASSERT_TRUE(reviewed(state)) << state["review"].dump();
  EXPECT_EQ(state["ply"], 3) << "the board stays where it was";
  auto download = server.client().Get("/api/pgn");
  ASSERT_TRUE(download);
  const std::string pgn = download->body;
  auto count = [&pgn](const std::string& word) { return countOf(pgn, word); };
  EXPECT_EQ(count("Blunder."), 1u) << pgn;
  EXPECT_EQ(count("(3..."), 1u) << pgn;
  EXPECT_EQ(count("Reviewed by"), 1u) << pgn;
  EXPECT_EQ(count("$4"), 1u) << pgn;
  EXPECT_EQ(count("my note"), 1u) << pgn;
}

// A review needs a game that is over or an analysis board with moves, and one review at a
// time; meanwhile the game is the review's, and its stop, a new game, or the game closing
// end it at once.
TEST_F(ServeHttp, AReviewIsRefusedWithoutMovesDuringAGameOrTwiceAndStopsWhenAsked) {
  json answer;
  EXPECT_EQ(server.post("review", json::object(), &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("no move"), std::string::npos) << answer;
  for (const json& bad : {json{{"nodes", 5}}, json{{"nodes", "many"}}, json{{"depth", 99}}})
    EXPECT_EQ(server.post("review", bad), 400) << bad;

  ASSERT_EQ(server.post("new", json{{"color", "white"}, {"minutes", 5}}), 200);
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  json state = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  EXPECT_EQ(server.post("review", json::object(), &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("still being played"), std::string::npos) << answer;
  EXPECT_EQ(sanMoves(server.state()), sanMoves(state));
  EXPECT_FALSE(server.state()["review"]["running"]);

  // A budget no test waits for: every stop below ends the search in progress.
  const std::string game = "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O 6. Nf3 Nbd7 *";
  const json slow = {{"nodes", 5000000}};
  ASSERT_EQ(server.post("pgn", json{{"pgn", game}}), 200);
  const json loaded = server.state();
  ASSERT_EQ(server.post("review", slow, &answer), 200) << answer;
  EXPECT_TRUE(answer["review"]["running"]);
  EXPECT_EQ(answer["review"]["total"], 13);
  EXPECT_TRUE(answer["legal"].empty()) << "no move is offered while the review has the engine";
  EXPECT_EQ(server.post("review", slow, &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("already"), std::string::npos) << answer;
  EXPECT_EQ(server.post("goto", json{{"ply", 2}}), 409);
  EXPECT_EQ(server.post("analyse", json::object()), 409);
  EXPECT_EQ(server.firstGame().get("pgn"), 200) << "the game downloads while it is reviewed";
  ASSERT_EQ(server.post("reviewstop", json::object(), &answer), 200);
  EXPECT_FALSE(answer["review"]["running"]);
  EXPECT_TRUE(answer["review"]["stopped"]);
  EXPECT_EQ(answer["moves"], loaded["moves"]);
  EXPECT_EQ(answer["node"], loaded["node"]) << "the board shows where it was";
  auto download = server.client().Get("/api/pgn");
  ASSERT_TRUE(download);
  EXPECT_NE(download->body.find("a position, stopped after "), std::string::npos)
      << "the summary says the review is partial: " << download->body;
  // The engine is the game's again.
  ASSERT_EQ(server.post("goto", json{{"ply", 2}}, &answer), 200);
  EXPECT_EQ(answer["ply"], 2);

  // A new game ends the review.
  ASSERT_EQ(server.post("review", slow), 200);
  ASSERT_EQ(server.post("new", json{{"color", "black"}, {"minutes", 5}}, &answer), 200);
  EXPECT_FALSE(answer["review"]["running"]);
  EXPECT_EQ(answer["mode"], "play");
  state = server.waitFor([](const json& s) { return s["moves"].size() == 1; });
  EXPECT_EQ(state["moves"].size(), 1u) << "the engine plays its first move as White";
}

// Exploring keeps the game: a move where the game has another is a side line, which can
// be promoted, deleted and undone; the PGN writes the side lines; a move of the tree that
// is not there, or a PGN nested deeper than the reader allows, changes nothing. The
// opening of the position shown is named.
TEST_F(ServeHttp, TheMoveTreeKeepsTheGameThroughSideLinesAndItsChanges) {
  const std::vector<std::string> game = {"e4", "e5", "Nf3", "Nc6", "Bb5"};
  ASSERT_EQ(server.post("position", json{{"moves", {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"}}}), 200);
  json state = server.state();
  ASSERT_TRUE(state["opening"].is_object()) << state["opening"];
  EXPECT_EQ(state["opening"]["eco"], "C60");
  EXPECT_NE(state["opening"]["name"].get<std::string>().find("Ruy Lopez"), std::string::npos);
  // 2.d4 instead of 2.Nf3: a side line; the game's moves stay.
  ASSERT_EQ(server.post("goto", json{{"ply", 2}}), 200);
  ASSERT_EQ(server.post("move", json{{"move", "d2d4"}}), 200);
  state = server.state();
  EXPECT_EQ(state["tree"].size(), 7u);
  EXPECT_EQ(state["ply"], 3);
  const int d4 = state["node"];
  auto mainLine = [](const json& s) {
    std::vector<std::string> moves;
    for (int at = 0; !s["tree"][at]["children"].empty();) {
      at = s["tree"][at]["children"][0];
      moves.push_back(s["tree"][at]["san"]);
    }
    return moves;
  };
  EXPECT_EQ(mainLine(state), game);
  // Promoted, the side line is the game and the old moves its variation.
  ASSERT_EQ(server.post("promote", json{{"node", d4}}), 200);
  state = server.state();
  EXPECT_EQ(mainLine(state), (std::vector<std::string>{"e4", "e5", "d4"}));
  auto response = server.client().Get("/api/pgn");
  ASSERT_TRUE(response);
  EXPECT_NE(response->body.find("2. d4 (2. Nf3 Nc6 3. Bb5)"), std::string::npos) << response->body;
  EXPECT_NE(response->body.find("[PlyCount \"3\"]"), std::string::npos) << "the side line's moves do not count";
  ASSERT_EQ(server.post("undo", json::object()), 200);
  EXPECT_EQ(mainLine(server.state()), game);
  // Deleted, the side line is gone and the board back where it branched.
  ASSERT_EQ(server.post("delete", json{{"node", d4}}), 200);
  state = server.state();
  EXPECT_EQ(state["tree"].size(), 6u);
  EXPECT_EQ(state["ply"], 2);
  EXPECT_EQ(mainLine(state), game);

  struct Case {
    const char* request;
    json body;
    int status;
    const char* says;
  };
  // Each variation an alternative to the move of the one around it, 70 deep.
  std::string nestedPgn = "1. e4";
  for (int i = 0; i < 70; ++i) nestedPgn += " (1. d4";
  nestedPgn += std::string(70, ')') + " *";
  const Case cases[] = {
      {"select", json{{"node", 99}}, 400, "no such move"},
      {"select", json::object(), 400, "node is missing"},
      {"promote", json{{"node", -1}}, 400, "no such move"},
      {"promote", json{{"node", 1}}, 409, "main line already"},
      {"delete", json{{"node", 0}}, 400, "cannot be deleted"},
      {"delete", json{{"node", "1"}}, 400, "no such move"},
      {"pgn", json{{"pgn", nestedPgn}}, 400, "nested deeper"},
      {"new", json{{"elo", 1500}, {"pace", "fast"}}, 400, "pace must be"},
      {"new", json{{"elo", 1500}, {"pace", 1}}, 400, "pace must be"},
  };
  const json before = server.state();
  for (const Case& c : cases) {
    json answer;
    EXPECT_EQ(server.post(c.request, c.body, &answer), c.status) << c.request << " " << c.body.dump().substr(0, 80);
    ASSERT_TRUE(answer.is_object() && answer.contains("error")) << c.request;
    EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos)
        << c.request << ": " << answer["error"];
    const json after = server.state();
    EXPECT_EQ(after["fen"], before["fen"]) << c.request;
    EXPECT_EQ(after["tree"], before["tree"]) << c.request;
  }
  // Undo takes back the deletion, then the promotion's undo has nothing before it but
  // the side line's own moves, which go with it.
  ASSERT_EQ(server.post("undo", json::object()), 200);
  EXPECT_EQ(server.state()["tree"].size(), 7u);
}

// A FEN keeps its counters through the moves and into the PGN; a board alone is a
// position with White to move and the castling its pieces allow; a FEN that is no
// position is told what is wrong with it.
TEST_F(ServeHttp, FenCountersAreKeptABoardAloneIsReadAndErrorsSayWhy) {
  ASSERT_EQ(server.post("position", json{{"fen", "4k3/8/8/8/8/8/8/4K2R w K - 99 80"}, {"moves", {"e1g1"}}}), 200);
  json state = server.state();
  EXPECT_EQ(state["fen"], "4k3/8/8/8/8/8/8/5RK1 b - - 100 80");
  auto response = server.client().Get("/api/pgn");
  ASSERT_TRUE(response);
  EXPECT_NE(response->body.find("[FEN \"4k3/8/8/8/8/8/8/4K2R w K - 99 80\"]"), std::string::npos) << response->body;
  EXPECT_NE(response->body.find("80. O-O"), std::string::npos) << response->body;
  // A game read from PGN is numbered from its FEN tag's move.
  ASSERT_EQ(
      server.post("pgn",
                  json{{"pgn", "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 3 40\"]\n\n40... Kd7 41. e4 *"}}),
      200);
  EXPECT_EQ(server.state()["fen"], "8/3k4/8/8/4P3/8/8/4K3 b - - 0 41");
  ASSERT_EQ(server.post("position", json{{"fen", "r3k2r/8/8/8/8/8/8/4K2R"}}), 200);
  EXPECT_EQ(server.state()["fen"], "r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1");
  json answer;
  EXPECT_EQ(server.post("position", json{{"fen", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1"}}, &answer),
            400);
  EXPECT_NE(answer["error"].get<std::string>().find("rank 1"), std::string::npos) << answer["error"];
  EXPECT_EQ(server.state()["fen"], "r3k2r/8/8/8/8/8/8/4K2R w Kkq - 0 1");
}

// At a limited strength the engine replies quickly when asked; an analysis tells where it
// stands between its lines.
TEST_F(ServeHttp, QuickRepliesAtALimitedStrengthAndAnAnalysisInProgress) {
  ASSERT_EQ(server.post("new", json{{"color", "black"}, {"elo", 1500}, {"pace", "quick"}, {"seconds", 15}}), 200);
  json state = server.state();
  EXPECT_EQ(state["pace"], "quick");
  EXPECT_EQ(state["clock"]["white"], 15000) << "a bullet game of 15 seconds";
  state = server.waitFor([](const json& s) { return s["moves"].size() == 1; });
  ASSERT_EQ(state["moves"].size(), 1u) << "the engine plays its first move";
  ASSERT_EQ(server.post("position", json{{"fen", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"}}),
            200);
  ASSERT_EQ(server.post("analyse", json{{"lines", 1}}), 200);
  state = server.waitFor([](const json& s) { return s["progress"].is_object(); }, 10000);
  ASSERT_TRUE(state["progress"].is_object()) << "a progress report within seconds";
  EXPECT_GT(state["progress"]["nodes"].get<long>(), 0);
  ASSERT_EQ(server.post("stop", json::object()), 200);
}

// Pages that close their event stream free its place: more pages than may watch at once
// come and go, and one more is still served.
TEST_F(ServeHttp, ClosedPagesLeaveNothingBehind) {
  for (int i = 0; i < 10; ++i) {
    std::string received;
    server.client().Get("/api/events", [&](const char* data, size_t length) {
      received.append(data, length);
      // Returning false closes the stream after its first chunk, as a page being closed would.
      return false;
    });
    // rfind with position 0 tests whether the text starts with the event, so a stream answered
    // with an error instead fails here.
    EXPECT_EQ(received.rfind("event: state", 0), 0u) << "stream " << i << ": " << received;
    // After the eighth stream the server gets time to notice the closed connections before more
    // are opened.
    if (i == 7) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  std::string received;
  auto response = server.client().Get("/api/events", [&](const char* data, size_t length) {
    received.append(data, length);
    return false;
  });
  EXPECT_NE(received.find("event: state"), std::string::npos) << received;
}

// Requests from several pages at once are answered one after another: each is answered
// as a whole (or refused), and the game they leave is one the moves it lists lead to.
TEST_F(ServeHttp, RequestsFromManyPagesAtOnceAreNeverInterleaved) {
  // In analysis the requests move both sides and no engine reply is played, so the moves in the
  // list come from these threads alone.
  ASSERT_EQ(server.post("analyse", json{{"lines", 2}}), 200);
  std::vector<std::thread> pages;
  std::atomic<int> unexpected{0};
  for (int p = 0; p < 4; ++p) {
    // The page number is captured by value because the loop changes it; the rest is captured by
    // reference, which holds because the threads are joined before those variables go away.
    pages.emplace_back([&, p] {
      for (int i = 0; i < 12; ++i) {
        json state = server.state();
        int status = 0;
        // A third of the rounds take a move back, at different times in each thread: page 0 in
        // rounds 0, 3, 6 and 9, page 1 in rounds 2, 5, 8 and 11.
        if ((i + p) % 3 == 0) {
          status = server.post("takeback", json::object());
        } else if (!state["legal"].empty()) {
          status = server.post("move", json{{"move", state["legal"][(i * 7 + p) % state["legal"].size()]["uci"]}});
        } else {
          status = server.post("goto", json{{"ply", 0}});
        }
        // Another page may have changed the game since this one read the state, so the chosen move
        // can be illegal by now and 400 or 409 is a proper answer. A lost answer (0) or a server
        // error is counted.
        if (status != 200 && status != 400 && status != 409) ++unexpected;
      }
    });
  }
  for (std::thread& page : pages) page.join();
  EXPECT_EQ(unexpected, 0);
  const json state = server.state();
  std::vector<std::string> moves;
  // Takes the moves up to the current ply only, since the list may also hold later ones that the
  // position does not include yet.
  for (size_t i = 0; i < state["ply"].get<size_t>(); ++i) moves.push_back(state["moves"][i]["uci"]);
  json replayed;
  // Replaying the moves from the start position must give the same FEN. Had two requests been
  // mixed, the move list and the position could disagree.
  ASSERT_EQ(server.post("position", json{{"fen", state["startFen"]}, {"moves", moves}}, &replayed), 200);
  EXPECT_EQ(replayed["fen"], state["fen"]);
}

TEST_F(ServeHttp, APortInUseIsToldAndTheSecondServerExits) {
  EngineProcess second({"serve", "--port", std::to_string(server.port)});
  // The exit code tells the two failures apart: 3 for a port that is taken, 2 for an argument that
  // is not a port.
  EXPECT_EQ(second.waitExit(20000), 3);
  EXPECT_NE(second.errors().find("cannot listen on 127.0.0.1:" + std::to_string(server.port)), std::string::npos)
      << second.errors();
  EngineProcess badPort({"serve", "--port", "http"});
  EXPECT_EQ(badPort.waitExit(20000), 2);
}

// ----- Many games at once -----

// The moves of a position out of the opening book, so that the engine thinks on its move.
constexpr const char* OUT_OF_BOOK = "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1";

// Whether an answer is the 404 of a game that is not there: a message that says it
// (quoted) and the link to a new game.
bool saysGameMissing(const json& answer, const std::string& says) {
  return answer.is_object() && answer.contains("error") && answer["error"].is_string() &&
         answer["error"].get<std::string>().find(says) != std::string::npos && answer.value("newGame", "") == "/new";
}

// The threads of a process, as the system counts them.
size_t threadCount(pid_t process) {
  std::error_code error;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

std::set<std::string> legalMoves(const json& state) {
  std::set<std::string> moves;
  for (const json& m : state["legal"]) moves.insert(m["uci"]);
  return moves;
}

// The first address leads to a game of its own, and the cookie leads back to it; each new
// board is another game at its own address, and the first routes act on the cookie's game.
TEST_F(ServeHttp, EveryGameHasItsOwnAddressAndTheCookieLeadsBackToIt) {
  httplib::Client client = server.client();
  auto first = client.Get("/");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 303);
  const std::string address = first->get_header_value("Location");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(address, match, std::regex("/game/([0-9a-f]{16})"))) << address;
  const std::string id = match[1];
  EXPECT_EQ(first->get_header_value("Set-Cookie"), "korvane_game=" + id + "; Path=/; SameSite=Strict; HttpOnly");
  auto page = client.Get(address.c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/app.js"), std::string::npos);

  auto back = client.Get("/", {{"Cookie", "korvane_game=" + id}});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 303);
  EXPECT_EQ(back->get_header_value("Location"), address) << "the cookie's game, not a new one";
  EXPECT_FALSE(back->has_header("Set-Cookie"));
  auto stale = client.Get("/", {{"Cookie", "korvane_game=0123456789abcdef"}});
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 303);
  EXPECT_NE(stale->get_header_value("Location"), address) << "a cookie of no game starts a new one";
  const std::string other = server.newGame();
  ASSERT_FALSE(other.empty());
  EXPECT_NE(other, id);

  // A move in one game is that game's alone, under its address or its cookie alike.
  ASSERT_EQ(server.game(id).post("move", json{{"move", "e2e4"}}), 200);
  ASSERT_EQ(server.cookieJar(other).post("move", json{{"move", "d2d4"}}), 200);
  EXPECT_EQ(sanMoves(server.cookieJar(id).state()), std::vector<std::string>{"e4"});
  EXPECT_EQ(sanMoves(server.game(other).state()), std::vector<std::string>{"d4"});
  // Without a cookie that names a game, the first routes act on the server's first game.
  EXPECT_TRUE(server.state()["moves"].empty());
  EXPECT_TRUE(server.cookieJar("0123456789abcdef").state()["moves"].empty());

  // A game's requests are guarded as the first routes are; another site's page cannot
  // make games by loading the address, though a link from it may.
  auto foreign = client.Post(("/game/" + id + "/api/move").c_str(), {{"Origin", "http://attacker.example"}},
                             R"({"move":"e7e5"})", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  auto embedded = client.Get("/new", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}});
  ASSERT_TRUE(embedded);
  EXPECT_EQ(embedded->status, 403);
  auto linked = client.Get("/new", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}});
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->status, 303);
}

TEST_F(ServeHttp, AnAddressOfNoGameIsA404WithTheWayToANewGame) {
  httplib::Client client = server.client();
  for (const char* path :
       {"/game/0123456789abcdef", "/game/0123456789abcdef/api/state", "/game/0123456789abcdef/api/events",
        "/game/0123456789abcdef/api/pgn", "/game/not%20a%20game/api/state"}) {
    auto response = client.Get(path);
    ASSERT_TRUE(response) << path;
    EXPECT_EQ(response->status, 404) << path;
    EXPECT_EQ(response->get_header_value("Content-Type"), "application/json") << path;
    EXPECT_TRUE(saysGameMissing(json::parse(response->body, nullptr, false), "no game"))
        << path << ": " << response->body;
  }
  json answer;
  EXPECT_EQ(server.game("0123456789abcdef").post("move", json{{"move", "e2e4"}}, &answer), 404);
  EXPECT_TRUE(saysGameMissing(answer, "no game")) << answer;
}

// Two pages play the engine at once, each game with its own engine: the second game's
// move does not stop the first game's engine, and each game keeps its own moves and clocks.
TEST_F(ServeHttp, TwoGamesAgainstTheEngineAtOnceKeepTheirOwnMovesAndClocks) {
  const GameClient one = server.cookieJar(server.newGame());
  const GameClient two = server.game(server.newGame());
  ASSERT_EQ(one.post("new", json{{"color", "white"}, {"minutes", 1}, {"increment", 1}, {"fen", OUT_OF_BOOK}}), 200);
  // Five seconds a move: under the sanitizers on a loaded two-core machine the engine lost
  // its two seconds on time now and then, and the game ended before its reply.
  ASSERT_EQ(two.post("new", json{{"color", "white"}, {"secondsPerMove", 5}, {"fen", OUT_OF_BOOK}}), 200);
  ASSERT_EQ(one.post("move", json{{"move", "e2e4"}}), 200);
  ASSERT_EQ(two.post("move", json{{"move", "d2d4"}}), 200);
  const json a = one.waitFor([](const json& s) { return s["moves"].size() == 2; }, 60000);
  const json b = two.waitFor([](const json& s) { return s["moves"].size() == 2; }, 60000);
  ASSERT_EQ(a["moves"].size(), 2u) << "the first game's engine answers";
  ASSERT_EQ(b["moves"].size(), 2u) << "the second game's engine answers";
  EXPECT_EQ(a["moves"][0]["san"], "e4");
  EXPECT_EQ(b["moves"][0]["san"], "d4");
  EXPECT_EQ(a["control"]["minutes"], 1);
  EXPECT_EQ(b["control"]["secondsPerMove"], 5);
  for (const json& s : {a, b}) EXPECT_FALSE(s["engineThinking"]);
  // The player's clock runs in minutes; with a time for each move the player has none.
  EXPECT_EQ(a["clock"]["running"], "white");
  EXPECT_EQ(b["clock"]["running"], "");
  EXPECT_GT(a["clock"]["white"].get<long>(), 2000) << "a minute and its increment";
  EXPECT_LE(b["clock"]["white"].get<long>(), 5000) << "five seconds for each move";
  EXPECT_LE(a["clock"]["black"].get<long>(), 61000);
  EXPECT_LE(b["clock"]["black"].get<long>(), 5000);
}

// Two pages analyse at once: both engines search on and report lines of their own
// positions, and stopping one leaves the other analysing.
TEST_F(ServeHttp, TwoGamesAnalyseAtOnceAndBothReportTheirLines) {
  const GameClient one = server.game(server.newGame());
  const GameClient two = server.cookieJar(server.newGame());
  ASSERT_EQ(one.post("position", json{{"fen", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"}}),
            200);
  ASSERT_EQ(two.post("position", json{{"fen", OUT_OF_BOOK}}), 200);
  ASSERT_EQ(one.post("analyse", json{{"lines", 2}}), 200);
  ASSERT_EQ(two.post("analyse", json{{"lines", 1}}), 200);
  auto nodes = [](const json& s) {
    return s["searchLines"].empty() ? 0ull : s["searchLines"][0]["nodes"].get<unsigned long long>();
  };
  json a = one.waitFor([](const json& s) { return s["searchLines"].size() == 2; });
  json b = two.waitFor([](const json& s) { return s["searchLines"].size() == 1; });
  ASSERT_EQ(a["searchLines"].size(), 2u);
  ASSERT_EQ(b["searchLines"].size(), 1u);
  // Each searches on while the other does.
  const unsigned long long aNodes = nodes(a), bNodes = nodes(b);
  a = one.waitFor([&](const json& s) { return nodes(s) > aNodes; });
  b = two.waitFor([&](const json& s) { return nodes(s) > bNodes; });
  EXPECT_GT(nodes(a), aNodes);
  EXPECT_GT(nodes(b), bNodes);
  EXPECT_TRUE(a["analysing"]);
  EXPECT_TRUE(b["analysing"]);
  for (const json& s : {a, b}) {
    const std::set<std::string> legal = legalMoves(s);
    for (const json& line : s["searchLines"]) {
      ASSERT_FALSE(line["moves"].empty());
      EXPECT_EQ(legal.count(line["moves"][0]["uci"]), 1u) << s["fen"] << ": " << line["moves"][0]["uci"];
    }
  }
  ASSERT_EQ(one.post("stop", json::object()), 200);
  EXPECT_FALSE(one.state()["analysing"]);
  const json still = two.state();
  EXPECT_TRUE(still["analysing"]) << "the other game analyses on";
  EXPECT_EQ(two.post("stop", json::object()), 200);
}

// A server with a bound of its own on the games it holds.
class ServeHttpGames : public ::testing::Test {
 protected:
  void start(int bound) {
    server = std::make_unique<Server>(std::vector<std::string>{"--games", std::to_string(bound)});
    ASSERT_GT(server->port, 0) << "the server printed no address";
  }
  void TearDown() override {
    if (!server) return;
    const std::string errors = server->process.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  }
  std::unique_ptr<Server> server;
};

// With room for eight games, a ninth ends the idle game used least recently; a game that
// analyses is busy and stays. The ended game's page hears why, whatever it asks.
TEST_F(ServeHttpGames, ANinthGameEndsTheIdleGameUsedLeastRecently) {
  start(8);
  std::vector<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    ids.push_back(server->newGame());
    ASSERT_FALSE(ids.back().empty()) << "game " << i;
  }
  // The first game analyses, and then the others are looked at again, the second last:
  // the first is the game used least recently but busy, the third the idle one.
  ASSERT_EQ(server->game(ids[0]).post("analyse", json{{"lines", 1}}), 200);
  for (size_t i = 2; i < ids.size(); ++i) ASSERT_EQ(server->game(ids[i]).get("state"), 200);
  ASSERT_EQ(server->game(ids[1]).get("state"), 200);
  const std::string ninth = server->newGame();
  ASSERT_FALSE(ninth.empty()) << "an idle game makes room";

  const GameClient ended = server->game(ids[2]);
  for (const char* name : {"state", "events", "pgn"}) {
    json answer;
    EXPECT_EQ(ended.get(name, &answer), 404) << name;
    EXPECT_TRUE(saysGameMissing(answer, "closed to make room for a newer game")) << name << ": " << answer;
  }
  json answer;
  EXPECT_EQ(ended.post("move", json{{"move", "e2e4"}}, &answer), 404);
  EXPECT_TRUE(saysGameMissing(answer, "closed to make room")) << answer;
  auto page = server->client().Get(("/game/" + ids[2]).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_TRUE(saysGameMissing(json::parse(page->body, nullptr, false), "closed to make room")) << page->body;

  for (size_t i = 0; i < ids.size(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(server->game(ids[i]).get("state"), 200) << "game " << i;
  }
  EXPECT_EQ(server->game(ninth).get("state"), 200);
  EXPECT_TRUE(server->game(ids[0]).state()["analysing"]) << "the busy game analyses on";
  EXPECT_EQ(server->game(ids[0]).post("stop", json::object()), 200);
}

// A page that watches its game when the game is ended hears it on its event stream; when
// every game is busy (searching, or under review), a new one is refused and none is ended.
TEST_F(ServeHttpGames, AWatchingPageHearsItsGameEndedAndBusyGamesAreNeverEnded) {
  start(2);
  const std::string watched = server->newGame(), other = server->newGame();
  ASSERT_FALSE(watched.empty());
  ASSERT_FALSE(other.empty());
  std::atomic<bool> sawState{false};
  std::string received;  // the page's thread's until it is joined
  std::thread page([&] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    server->game(watched).client().Get(
        ("/game/" + watched + "/api/events").c_str(), [&](const char* data, size_t length) {
          received.append(data, length);
          if (received.find("event: state") != std::string::npos) sawState = true;
          return received.find("event: closed") == std::string::npos && std::chrono::steady_clock::now() < deadline;
        });
  });
  for (int i = 0; i < 200 && !sawState; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(sawState);
  ASSERT_EQ(server->game(other).get("state"), 200);
  const std::string third = server->newGame();
  EXPECT_FALSE(third.empty());
  page.join();
  size_t closedAt = received.find("event: closed\ndata: ");
  ASSERT_NE(closedAt, std::string::npos) << received.substr(0, 400);
  std::string data = received.substr(closedAt + 20);
  EXPECT_TRUE(saysGameMissing(json::parse(data.substr(0, data.find('\n')), nullptr, false), "closed to make room"))
      << data;

  // Both games analyse: no game is idle, so no new one is made, nor the first game.
  ASSERT_EQ(server->game(other).post("analyse", json{{"lines", 1}}), 200);
  ASSERT_EQ(server->game(third).post("analyse", json{{"lines", 1}}), 200);
  auto refused = server->client().Get("/new");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  json answer = json::parse(refused->body, nullptr, false);
  ASSERT_TRUE(answer.is_object() && answer.contains("error")) << refused->body;
  EXPECT_NE(answer["error"].get<std::string>().find("busy"), std::string::npos) << answer;
  EXPECT_EQ(server->firstGame().get("state"), 503);
  EXPECT_TRUE(server->game(other).state()["analysing"]);
  EXPECT_TRUE(server->game(third).state()["analysing"]);
  // Once one stops, it is idle and makes room.
  ASSERT_EQ(server->game(other).post("stop", json::object()), 200);
  const std::string fourth = server->newGame();
  EXPECT_FALSE(fourth.empty());
  EXPECT_EQ(server->game(other).get("state"), 404);
  EXPECT_TRUE(server->game(third).state()["analysing"]);
  EXPECT_EQ(server->game(third).post("stop", json::object()), 200);

  // A game under review is as busy as one that searches, until its review stops.
  ASSERT_EQ(server->game(third).post("pgn", json{{"pgn", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *"}}), 200);
  ASSERT_EQ(server->game(third).post("review", json{{"nodes", 5000000}}), 200);
  ASSERT_EQ(server->game(fourth).post("analyse", json{{"lines", 1}}), 200);
  refused = server->client().Get("/new");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_TRUE(server->game(third).state()["review"]["running"]);
  ASSERT_EQ(server->game(third).post("reviewstop", json::object()), 200);
  EXPECT_FALSE(server->newGame().empty());
  EXPECT_EQ(server->game(third).get("state"), 404);
  EXPECT_EQ(server->game(fourth).post("stop", json::object()), 200);
}

// However many games are started in a row, the server never holds more than its bound:
// the games ended on the way answer 404, and their engines' threads are gone.
TEST_F(ServeHttpGames, TheBoundHoldsWhenManyGamesAreStartedInARow) {
  start(3);
  std::vector<std::string> ids;
  size_t threadsWithThreeGames = 0;
  for (int i = 0; i < 12; ++i) {
    ids.push_back(server->newGame());
    ASSERT_FALSE(ids.back().empty()) << "game " << i;
    int alive = 0;
    for (const std::string& id : ids) alive += server->game(id).get("state") == 200 ? 1 : 0;
    EXPECT_EQ(alive, std::min(i + 1, 3)) << "after game " << i;
    if (i == 2) threadsWithThreeGames = threadCount(server->process.processId());
  }
  for (size_t i = 9; i < ids.size(); ++i) EXPECT_EQ(server->game(ids[i]).get("state"), 200) << "game " << i;
  EXPECT_GT(threadsWithThreeGames, 0u);
  EXPECT_EQ(threadCount(server->process.processId()), threadsWithThreeGames);
}

// Every Chess960 start position: legal, the bishops on squares of both colours, the king
// between its rooks, each one different; number 518 is the standard one.
TEST(Chess960Starts, AllNineHundredSixtyAreDifferentAndLegal) {
  // This test runs the board code in its own process, without a server, so the tables have to be
  // set up here first.
  initEngineTables();
  EXPECT_EQ(chess960StartFen(518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  std::set<std::string> seen;
  for (int n = 0; n < 960; ++n) {
    std::string fen = chess960StartFen(n);
    // The last rank in a FEN's board is White's back rank. It is full, so it has no digits and
    // each character's index is its file, 0 for a to 7 for h.
    std::string rank = fen.substr(fen.find_last_of('/') + 1, 8);
    Position position;
    ASSERT_TRUE(parseFen(fen.c_str(), static_cast<int>(fen.size()), position)) << fen;
    // On one rank, files of different parity have different colours. For RNBQKBNR the bishops are
    // at 2 and 5, and the king at 4 lies between the rooks at 0 and 7.
    size_t b1 = rank.find('B'), b2 = rank.rfind('B'), king = rank.find('K');
    EXPECT_NE(b1 % 2, b2 % 2) << fen;
    EXPECT_TRUE(rank.find('R') < king && king < rank.rfind('R')) << fen;
    seen.insert(rank);
  }
  // Repeated ranks would collapse in the set, so 960 entries mean that no two numbers give the
  // same start position.
  EXPECT_EQ(seen.size(), 960u);
}

}  // namespace
