// The strength limit through the pipes: a limited engine spreads a small amount of work
// over its move's time, sleeping, and answers "isready", "stop" and "ponderhit" at once
// while it sleeps. The bound on an answer is generous (sanitizer builds on a shared
// machine); a limiter that slept through a command would take the rest of its move's
// time, seconds here.

#include <gtest/gtest.h>

#include <chrono>

#include "engine_process.h"
#include "protocol_support.h"

namespace {

constexpr int SHORT_WAIT = 10000;
// A search at full strength, slow under the sanitizers.
constexpr int SEARCH_WAIT = 60000;
// Milliseconds an answer may take while the engine sleeps.
constexpr long ANSWER_BOUND_MS = 250;

long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

class LimitedEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.send("uci");
    ASSERT_NE(engine.waitFor("uciok", SHORT_WAIT), "");
    engine.send("setoption name OwnBook value false");
    engine.send("setoption name UCI_LimitStrength value true");
    // The weakest strength: its few hundred nodes take no time, so the engine sleeps
    // through nearly all of its move.
    engine.send("setoption name UCI_Elo value 1200");
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("isready");
    ASSERT_NE(engine.waitFor("readyok", SHORT_WAIT), "");
  }
  void TearDown() override {
    std::string errors = engine.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }
  // The milliseconds until a line that begins with prefix.
  long answerTime(const std::string& command, const std::string& prefix) {
    auto start = std::chrono::steady_clock::now();
    engine.send(command);
    EXPECT_NE(engine.waitFor(prefix, SHORT_WAIT), "") << command;
    return millisecondsSince(start);
  }
  EngineProcess engine;
};

TEST_F(LimitedEngine, SleepsThroughItsMoveAndStillAnswersAtOnce) {
  // A minute each: the move gets about a second and a half.
  auto start = std::chrono::steady_clock::now();
  engine.send("go wtime 60000 btime 60000");
  usleep(300000);
  EXPECT_LT(answerTime("isready", "readyok"), ANSWER_BOUND_MS);
  EXPECT_LT(answerTime("stop", "bestmove"), ANSWER_BOUND_MS);
  EXPECT_LT(millisecondsSince(start), 1000) << "the stop ended the move";

  // Left alone, the same move takes a good part of its time: the engine does not answer
  // at once, though its work is done in a few milliseconds.
  start = std::chrono::steady_clock::now();
  engine.send("go wtime 60000 btime 60000");
  EXPECT_NE(engine.waitFor("bestmove", SHORT_WAIT), "");
  EXPECT_GE(millisecondsSince(start), 300);
}

// Without a clock there is no move time to spread the work over: a search to a depth or
// a node count still ends by itself (it once slept until a "stop").
TEST_F(LimitedEngine, ASearchWithoutAClockEndsByItself) {
  for (const char* go : {"go depth 3", "go nodes 50000", "go mate 2"}) {
    engine.send(go);
    EXPECT_NE(engine.waitFor("bestmove", SHORT_WAIT), "") << go;
    engine.send("stop");
    engine.send("isready");
    ASSERT_NE(engine.waitFor("readyok", SHORT_WAIT), "") << go;
  }
  // A middlegame full of captures, with three lines: the first iteration, which every
  // search completes, takes some nine thousand nodes, far past the limit's hundred or so.
  // Held to the pace of the limit, it once took a minute and a half.
  engine.send("setoption name MultiPV value 3");
  engine.send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  engine.send("go nodes 30000");
  EXPECT_NE(engine.waitFor("bestmove", SHORT_WAIT), "");
}

// A limited search runs on the main thread alone, whatever the Threads option says. The
// helpers' counts and moves left from an earlier search at full strength (of another
// position) must not count: they once made the limited engine play White's move for
// Black, and a node limit that waited for them never ended the search.
TEST_F(LimitedEngine, TwoThreadsLeaveNothingBehindForALimitedSearch) {
  engine.send("setoption name UCI_LimitStrength value false");
  engine.send("setoption name Threads value 2");
  engine.send("position startpos");
  // Enough for the helper to finish deeper iterations than the limited search will.
  engine.send("go nodes 40000");
  ASSERT_NE(engine.waitFor("bestmove", SEARCH_WAIT), "");
  engine.send("setoption name UCI_LimitStrength value true");
  engine.send("position startpos moves e2e4");
  engine.send("go movetime 300");
  std::string answer = engine.waitFor("bestmove", SHORT_WAIT);
  ASSERT_GE(answer.size(), 13u);
  // Black's first moves all leave the seventh or the eighth rank.
  EXPECT_TRUE(answer[10] == '7' || answer[10] == '8') << answer;

  for (const char* moves : {"e2e4 e7e5 g1f3", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", "e2e4 c7c5 g1f3 d7d6 d2d4"}) {
    engine.send(std::string("position startpos moves ") + moves);
    engine.send("go nodes 50000");
    EXPECT_NE(engine.waitFor("bestmove", SHORT_WAIT), "") << moves;
  }
}

TEST_F(LimitedEngine, APonderHitAndAStopAreTakenUpWhileItSleeps) {
  engine.send("go ponder wtime 60000 btime 60000");
  usleep(300000);
  engine.send("ponderhit");
  usleep(100000);
  EXPECT_LT(answerTime("isready", "readyok"), ANSWER_BOUND_MS);
  EXPECT_LT(answerTime("stop", "bestmove"), ANSWER_BOUND_MS);
}

}  // namespace

namespace {

// xboard sets the limit through the options the engine announced; the limited engine
// then sleeps through its move as in UCI.
TEST(LimitedWinBoardEngine, TheAnnouncedOptionsSetTheLimit) {
  EngineProcess engine;
  engine.send("xboard");
  engine.send("protover 2");
  ASSERT_NE(engine.waitFor("feature done=1", SHORT_WAIT), "");
  engine.send("option UCI_LimitStrength=1");
  engine.send("option UCI_Elo=1200");
  engine.send("option Frobnicate=7");  // not announced: ignored
  engine.send("new");
  engine.send("force");
  // Out of the book, whose moves come at once.
  engine.send("setboard r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  engine.send("st 2");
  auto start = std::chrono::steady_clock::now();
  engine.send("go");
  std::string move = engine.waitFor("move", SHORT_WAIT);
  EXPECT_NE(move, "");
  EXPECT_GE(millisecondsSince(start), 300) << "a move of two seconds is spread out";
  engine.send("ping 3");
  EXPECT_EQ(engine.waitFor("pong", SHORT_WAIT), "pong 3");
  std::string errors = engine.errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

}  // namespace
