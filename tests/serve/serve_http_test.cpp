// The web page's server through a real HTTP client: `korvane serve` runs as a child
// process on a free port, and the tests play, analyse, download and misbehave as a page
// (or a page of another site) would.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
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

// A server of its own for each test, on a port the system chose.
struct Server {
  // Port 0 lets the system pick a free port, so test programs running side by side do not fight
  // over one. The number picked is known only from the address the child prints, which the
  // constructor reads.
  EngineProcess process{{"serve", "--port", "0"}};
  int port = 0;
  Server() {
    std::string line = process.waitFor("Korvane serves", 20000);
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) port = std::stoi(match[1]);
  }
  // Makes a new client for each call, so the const helpers below share no connection and may be
  // called from several threads at once. The read timeout of 20 seconds keeps a silent server from
  // hanging a test.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(20, 0);
    return c;
  }
  // A failed connection or a status other than 200 gives a null JSON value; the caller has to
  // notice it.
  json state() const {
    auto response = client().Get("/api/state");
    return response && response->status == 200 ? json::parse(response->body) : json();
  }
  // POSTs a request; the status, and the answer's JSON.
  int post(const std::string& name, const std::string& body, json* answer = nullptr) const {
    // Takes the body as raw text, so that a test can send something that is not JSON. When no HTTP
    // answer comes at all the result is 0, which equals no real status and so fails a caller's
    // comparison.
    auto response = client().Post(("/api/" + name).c_str(), body, "application/json");
    if (!response) return 0;
    // Parsing with exceptions off turns an unreadable answer into a discarded value, for which
    // is_object() is false, so a test can report it as an ordinary failure.
    if (answer != nullptr) *answer = json::parse(response->body, nullptr, false);
    return response->status;
  }
  int post(const std::string& name, const json& body, json* answer = nullptr) const {
    return post(name, body.dump(), answer);
  }
  // Polls the state until it satisfies condition; the last state seen.
  template <typename Condition>
  json waitFor(Condition condition, int timeoutMs = 20000) const {
    // The deadline uses the steady clock, which a change of the system time does not move. Running
    // out of time is not reported here: the last state comes back either way, so callers check the
    // condition again on the result.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    json s = state();
    while (!condition(s) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s = state();
    }
    return s;
  }
};

// Collects the whole list of moves, including those after the current ply when the game has been
// stepped back, so two results can be compared as whole games.
std::vector<std::string> sanMoves(const json& state) {
  std::vector<std::string> moves;
  for (const json& m : state["moves"]) moves.push_back(m["san"]);
  return moves;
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
  // Paths that would reach files on a server that had any.
  for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/etc/passwd", "/web/index.html",
                           "/cm-chessboard/package.json", "/app.js/.."}) {
    auto response = client.Get(path);
    ASSERT_TRUE(response) << path;
    // Either refusal will do, since a path may be rejected as malformed or simply not found. The
    // body is checked as well, because "root:" is how a Unix password file usually begins.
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
  // Waiting for both half-moves brings the game back to the player's turn. The engine then has
  // nothing to play while the cases run, so any change in the position comes from a bad request.
  const json before = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  ASSERT_EQ(before["moves"].size(), 2u) << "the engine answers";
  // The body is plain text, so that broken JSON can be among the cases. The last field is a
  // fragment looked for inside the error message, not the whole of it.
  struct Case {
    const char* request;
    std::string body;
    int status;
    const char* says;
  };
  // 300 * 1024 letters and 10 characters of JSON around them make 307210 bytes, which the server
  // is to turn down for size with 413 instead of reading it as a game.
  const std::string hugePgn = "{\"pgn\":\"" + std::string(300 * 1024, 'a') + "\"}";
  // Most rows expect 400 for a malformed or out-of-range value. The others tell apart a request
  // that does not fit a running game (409), one that is too large (413) and an unknown name (404).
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
    // Checked with ASSERT because reading the error text of an answer without one would throw. The
    // body is cut to 80 characters so that the huge PGN does not flood the message.
    ASSERT_TRUE(answer.is_object() && answer.contains("error")) << c.request << " " << c.body.substr(0, 80);
    EXPECT_NE(answer["error"].get<std::string>().find(c.says), std::string::npos)
        << c.request << ": " << answer["error"];
    // The state is compared after each case and not once at the end, so a failure names the
    // request that changed the game. Some of these requests would replace the game if accepted,
    // hence the check of the mode too.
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
  EXPECT_EQ(state["clock"]["running"], "white");
  EXPECT_EQ(state["elo"], 1500);
  // The start position has 20 legal moves: 16 by pawns and 4 by knights.
  EXPECT_EQ(state["legal"].size(), 20u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // After a sleep of 300 ms the clock must be below 59800; the 100 ms in hand allow for coarse
  // timing.
  EXPECT_LT(server.state()["clock"]["white"].get<long>(), 60000 - 200) << "the player's clock runs";
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  state = server.state();
  // The player began with 60000 ms, used a little over 300 and got 1000 back, so about 60700 is
  // expected. A value above 60000 is possible only with the increment, and 61000 is the most it
  // can be.
  EXPECT_LE(state["clock"]["white"].get<long>(), 61000);
  EXPECT_GT(state["clock"]["white"].get<long>(), 60000) << "the increment is added";
  state = server.waitFor([](const json& s) { return s["moves"].size() == 2; });
  ASSERT_EQ(state["moves"].size(), 2u) << "the engine answers";
  EXPECT_EQ(state["clock"]["running"], "white");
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
  // One takeback removed two half-moves, the engine's reply and the player's own, so the ply is 0
  // again and the next takeback has nothing to undo.
  EXPECT_EQ(state["ply"], 0);
  EXPECT_EQ(state["clock"]["running"], "white");
  json answer;
  EXPECT_EQ(server.post("takeback", json::object(), &answer), 409);
  // A draw offer in the opening is declined; resigning ends the game.
  ASSERT_EQ(server.post("draw", json::object(), &answer), 200);
  // Declining is a normal answer with status 200; the refusal is in the body and not in the
  // status.
  EXPECT_EQ(answer["accepted"], false);
  ASSERT_EQ(server.post("resign", json::object()), 200);
  state = server.state();
  EXPECT_TRUE(state["over"]);
  // The player has White here, so resigning scores for Black.
  EXPECT_EQ(state["result"], "0-1");
  EXPECT_EQ(state["clock"]["running"], "");
  EXPECT_EQ(server.post("move", json{{"move", "e2e4"}}, &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("over"), std::string::npos);

  // Out of the book, with two seconds a move: the player cannot move in the engine's turn.
  ASSERT_EQ(server.post("new", json{{"color", "white"},
                                    {"secondsPerMove", 2},
                                    {"fen", "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"}}),
            200);
  ASSERT_EQ(server.post("move", json{{"move", "e2e4"}}), 200);
  state = server.state();
  // Two seconds a move and a position outside the book leave the engine still thinking when this
  // state is read, which the checks of the player's empty move list and the 409 depend on.
  EXPECT_TRUE(state["engineThinking"]);
  EXPECT_EQ(state["legal"].size(), 0u) << "no moves for the player while the engine is to move";
  EXPECT_EQ(server.post("move", json{{"move", "d2d4"}}, &answer), 409);
  EXPECT_NE(answer["error"].get<std::string>().find("engine's move"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  state = server.state();
  // The engine may already have moved after 300 ms, and then its clock no longer shows a running
  // turn, so the limit of 1800 ms applies only while it still thinks.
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
  // In the first row the rook checks along the eighth rank and the king on g8 is shut in by its
  // own pawns. The second has the same position with the engine as White, so the player sends no
  // move. In the third, the queen on c7 covers a7, b7 and b8 without giving check.
  const Case cases[] = {
      // The player mates; the engine mates; stalemate; a bare king against a knight.
      {{{"color", "white"}, {"fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}}, {"a1a8"}, "1-0", "White mates"},
      {{{"color", "black"}, {"fen", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"}}, {}, "1-0", "White mates"},
      {{{"color", "white"}, {"fen", "k7/8/1Q6/8/8/8/8/4K3 w - - 0 1"}}, {"b6c7"}, "1/2-1/2", "stalemate"},
      {{{"color", "white"}, {"fen", "k7/8/8/8/8/8/1r6/KN6 w - - 0 1"}}, {"a1b2"}, "1/2-1/2", "insufficient material"},
      // Seconds a move: the player who does not move loses on time.
      {{{"color", "white"}, {"secondsPerMove", 1}}, {}, "0-1", "White lost on time"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(server.post("new", c.game), 200) << c.game.dump();
    for (const std::string& move : c.moves) EXPECT_EQ(server.post("move", json{{"move", move}}), 200) << move;
    // The end may come from the engine's move or from the clock, after the last request was
    // answered, so the state is polled. A game that does not end shows up in the checks below.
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
  // Nine half-moves of the main line. The variations (2. f4 and the nested 2... d5) are left out,
  // and so is 1. d4, which belongs to the next game after the "*".
  const std::vector<std::string> expected = {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6", "O-O"};
  EXPECT_EQ(sanMoves(server.state()), expected);
  // A Chess960 game with its castling.
  const std::string fischer =
      "[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"bqrkrnnb/pppppppp/8/8/8/8/PPPPPPPP/BQRKRNNB w EClc - 0 1\"]\n\n"
      "1. Nh3 Nh6 2. Ng3 Ng6 3. O-O *";
  // The king starts on d1 with a rook on e1. The knights' moves to h3 and g3 clear g1 and f1,
  // where king and rook land when castling.
  ASSERT_EQ(server.post("pgn", json{{"pgn", fischer}}), 200);
  json state = server.state();
  EXPECT_TRUE(state["chess960"]);
  ASSERT_EQ(state["moves"].size(), 5u);
  EXPECT_EQ(state["moves"][4]["san"], "O-O");
  EXPECT_EQ(state["moves"][4]["uci"], "d1e1") << "Chess960 castling is the king taking its rook";
  // Back before it, the castling move is listed with the square its king lands on.
  ASSERT_EQ(server.post("goto", json{{"ply", 4}}), 200);
  state = server.state();
  // Stays false both when O-O is missing from the list and when it is there with other squares.
  bool listed = false;
  for (const json& move : state["legal"])
    if (move["san"] == "O-O") listed = move["from"] == "d1" && move["to"] == "e1" && move["kingTo"] == "g1";
  EXPECT_TRUE(listed) << state["legal"].dump();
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
