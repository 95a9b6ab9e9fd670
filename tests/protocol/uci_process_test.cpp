// The UCI protocol as an interface drives it: the real engine behind pipes.

#include <gtest/gtest.h>

#include "engine_process.h"
#include "protocol_support.h"

namespace {

constexpr int SHORT_WAIT = 10000;  // milliseconds for an answer that needs no search (sanitizer builds are slow)
constexpr int SEARCH_WAIT = 30000;  // generous: the machine is shared and may be slow

class UciEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.send("uci");
    ASSERT_NE(engine.waitFor("uciok", SHORT_WAIT, &identification), "");
  }
  void TearDown() override {
    std::string errors = engine.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }

  // Sends "go ..." and returns the words of the bestmove line (empty after the time);
  // the lines on the way are kept in lastSearch.
  std::vector<std::string> go(const std::string& limits, int timeoutMs = SEARCH_WAIT) {
    engine.send("go " + limits);
    lastSearch.clear();
    return wordsOf(engine.waitFor("bestmove", timeoutMs, &lastSearch));
  }

  // The bestmove (and the ponder move, when given) are legal in position.
  void expectLegalAnswer(const std::vector<std::string>& bestmove, Position position, bool chess960 = false) {
    ASSERT_GE(bestmove.size(), 2u) << joined(engine.transcript);
    EXPECT_TRUE(playText(position, bestmove[1], chess960)) << bestmove[1];
    if (bestmove.size() >= 4) {
      EXPECT_EQ(bestmove[2], "ponder");
      EXPECT_TRUE(playText(position, bestmove[3], chess960)) << bestmove[3];
    }
  }

  EngineProcess engine;
  std::vector<std::string> identification;
  std::vector<std::string> lastSearch;
};

TEST_F(UciEngine, IdentifiesItselfWithItsOptionsInOrder) {
  ASSERT_EQ(identification.size(), 12u) << joined(identification);
  EXPECT_EQ(identification[0], "id name Korvane 2.960r");
  EXPECT_EQ(identification[1], "id author Orlan & Pettiver");
  EXPECT_EQ(identification[2], "option name Hash type spin default 24 min 2 max 32768");
  EXPECT_EQ(identification[3], "option name Clear Hash type button");
  EXPECT_EQ(identification[4], "option name UCI_LimitStrength type check default false");
  std::vector<std::string> elo = wordsOf(identification[5]);
  ASSERT_EQ(elo.size(), 11u);
  EXPECT_EQ(identification[5].rfind("option name UCI_Elo type spin default ", 0), 0u);
  int maxElo = std::stoi(elo[10]);
  EXPECT_GE(maxElo, 1200);
  EXPECT_LE(maxElo, 3370);
  EXPECT_EQ(maxElo % 10, 0);
  EXPECT_EQ(std::stoi(elo[6]), std::min(2000, maxElo)) << "the Elo a limited engine plays at until one is set";
  EXPECT_EQ(identification[6], "option name UCI_Chess960 type check default false");
  EXPECT_EQ(identification[7], "option name OwnBook type check default true");
  EXPECT_EQ(identification[8], "option name Threads type spin default 1 min 1 max 256");
  EXPECT_EQ(identification[9], "option name MultiPV type spin default 1 min 1 max 64");
  EXPECT_EQ(identification[10], "option name Ponder type check default false");
  EXPECT_EQ(identification[11], "uciok");

  // A second "uci", "debug" and "register" get no answer.
  engine.send("uci");
  engine.send("debug on");
  engine.send("register later");
  engine.send("isready");
  EXPECT_EQ(engine.onlyLine(500), "readyok");
}

TEST_F(UciEngine, PlaysLegalMovesAfterPositionsWithMoves) {
  struct Case {
    const char* name;
    std::string fen;
    std::vector<std::string> moves;
  };
  const Case cases[] = {
      {"opening", "startpos", {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"}},
      {"promotion to a knight", "8/1P4k1/8/8/8/8/6K1/8 w - - 0 1", {"b7b8n", "g7f6"}},
      {"en passant", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", {"e2e4", "d4e3"}},
      {"black to move", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8c8", "e1g1"}},
  };
  for (const Case& c : cases) {
    std::string command = c.fen == "startpos" ? "position startpos" : "position fen " + c.fen;
    command += " moves";
    for (const std::string& m : c.moves) command += " " + m;
    engine.send(command);
    expectLegalAnswer(go("wtime 3000 btime 3000 winc 100 binc 100"), positionAfter(c.fen, c.moves));
    EXPECT_TRUE(contains(lastSearch, "info depth")) << c.name;
  }
}

TEST_F(UciEngine, AnswersIsreadyWhileSearching) {
  engine.send("position startpos");
  engine.send("go infinite");
  engine.send("isready");
  std::vector<std::string> seen;
  EXPECT_NE(engine.waitFor("readyok", SHORT_WAIT, &seen), "");
  EXPECT_EQ(countPrefix(seen, "bestmove"), 0) << "an analysis waits for stop";
  engine.send("stop");
  std::vector<std::string> bestmove = wordsOf(engine.waitFor("bestmove", SHORT_WAIT));
  expectLegalAnswer(bestmove, positionFrom(START_FEN));
  EXPECT_EQ(countPrefix(engine.drain(300), "bestmove"), 0) << "exactly one bestmove";
}

TEST_F(UciEngine, DepthAndNodeLimitsWithoutClocksSearchToTheLimit) {
  // These positions are in the book; the limits are seen only in searches.
  engine.send("setoption name OwnBook value false");
  engine.send("position startpos moves d2d4");
  std::vector<std::string> answer = go("depth 6");
  expectLegalAnswer(answer, positionAfter("startpos", {"d2d4"}));
  EXPECT_TRUE(contains(lastSearch, "info depth 6 ")) << joined(lastSearch);

  engine.send("position startpos");
  expectLegalAnswer(go("nodes 20000"), positionFrom(START_FEN));
  EXPECT_TRUE(contains(lastSearch, "info depth 4 ")) << "a node limit alone is no time limit";

  engine.send("position startpos moves e2e4 c7c5");
  expectLegalAnswer(go("movetime 300"), positionAfter("startpos", {"e2e4", "c7c5"}));
}

TEST_F(UciEngine, MovesToGoAndClocksGiveTimedSearches) {
  engine.send("ucinewgame");
  engine.send("position startpos moves e2e4");
  expectLegalAnswer(go("wtime 60000 btime 60000 movestogo 30"), positionAfter("startpos", {"e2e4"}));
  engine.send("position startpos moves e2e4 e7e5");
  expectLegalAnswer(go("wtime 1000 btime 1000 winc 0 binc 0 movetime 200"),
                    positionAfter("startpos", {"e2e4", "e7e5"}));
}

TEST_F(UciEngine, StopEndsSearchesWithOneLegalBestmove) {
  // Stopped at once, before any iteration could finish: still a legal move.
  engine.send("position startpos moves g1f3");
  engine.send("go infinite");
  engine.send("stop");
  std::vector<std::string> seen;
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT, &seen)), positionAfter("startpos", {"g1f3"}));
  // A stop with nothing outstanding prints nothing.
  engine.send("stop");
  engine.send("isready");
  std::vector<std::string> after = engine.drain(500);
  EXPECT_EQ(countPrefix(after, "bestmove"), 0) << joined(after);

  // A timed search stopped early answers once.
  engine.send("position startpos");
  engine.send("go wtime 600000 btime 600000");
  usleep(300000);
  engine.send("stop");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT)), positionFrom(START_FEN));
  EXPECT_EQ(countPrefix(engine.drain(500), "bestmove"), 0);
}

// "go" and "stop" in one burst, again and again: the stop must reach the search that the
// go started, whenever the search thread takes the request up. The answer comes once, and
// nothing of that search (no "info", no second answer) follows it.
TEST_F(UciEngine, StopInTheSameBurstAsGoEndsThatSearch) {
  const char* searches[] = {"go infinite", "go ponder wtime 60000 btime 60000", "go wtime 600000 btime 600000"};
  for (const char* go : searches) {
    for (int round = 0; round < 15; ++round) {
      engine.sendRaw(std::string("isready\nposition startpos\n") + go + "\nstop\n");
      std::vector<std::string> seen;
      ASSERT_NE(engine.waitFor("bestmove", SHORT_WAIT, &seen), "") << go << " round " << round << "\n"
                                                                     << joined(engine.transcript);
      expectLegalAnswer(wordsOf(seen.back()), positionFrom(START_FEN));
      std::vector<std::string> after = engine.drain(150);
      ASSERT_TRUE(after.empty()) << go << " round " << round << ": after the answer\n" << joined(after);
    }
  }
  engine.send("isready");
  EXPECT_EQ(engine.onlyLine(300), "readyok");
}

// A stop that arrives before the first iteration is done still answers with a searched
// move: here the mate in one, which no move generator lists first.
TEST_F(UciEngine, StopAtOnceStillAnswersWithASearchedMove) {
  const char* searches[] = {"go infinite", "go ponder wtime 60000 btime 60000", "go wtime 600000 btime 600000"};
  for (const char* go : searches) {
    for (int round = 0; round < 5; ++round) {
      engine.sendRaw(std::string("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\n") + go + "\nstop\n");
      std::vector<std::string> answer = wordsOf(engine.waitFor("bestmove", SHORT_WAIT));
      ASSERT_GE(answer.size(), 2u) << go << "\n" << joined(engine.transcript);
      EXPECT_EQ(answer[1], "a1a8") << go << " round " << round;
    }
  }
}

TEST_F(UciEngine, PonderhitAndPonderStopEachGiveOneBestmove) {
  std::vector<std::string> moves = {"e2e4", "e7e5", "g1f3"};
  engine.send("position startpos moves e2e4 e7e5 g1f3");
  engine.send("go ponder wtime 2000 btime 2000");
  usleep(200000);
  EXPECT_EQ(countPrefix(engine.drain(100), "bestmove"), 0) << "no answer while pondering";
  engine.send("ponderhit");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SEARCH_WAIT)), positionAfter("startpos", moves));
  EXPECT_EQ(countPrefix(engine.drain(500), "bestmove"), 0);

  engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6");
  engine.send("go ponder wtime 2000 btime 2000");
  usleep(200000);
  engine.send("stop");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT)),
                    positionAfter("startpos", {"e2e4", "e7e5", "g1f3", "b8c6"}));
  EXPECT_EQ(countPrefix(engine.drain(500), "bestmove"), 0);
}

TEST_F(UciEngine, MatedOrStalematedRootAnswersWithoutAMove) {
  const char* positions[] = {
      "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1 moves d1d8",  // Black is mated
      "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1",                      // Black is stalemated
  };
  for (const char* position : positions) {
    engine.send(position);
    std::vector<std::string> answer = go("wtime 1000 btime 1000");
    ASSERT_EQ(answer.size(), 2u) << position;
    EXPECT_EQ(answer[1], "(none)") << position;
  }
}

TEST_F(UciEngine, MateScoresAreCountedInMoves) {
  engine.send("position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  std::vector<std::string> answer = go("depth 3");
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1], "d1d8");
  EXPECT_TRUE(contains(lastSearch, "score mate 1 ")) << joined(lastSearch);
  // The same mate from the losing side's view is negative.
  engine.send("position fen 3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
  EXPECT_EQ(go("depth 3")[1], "d8d1");
  EXPECT_TRUE(contains(lastSearch, "score mate 1 ")) << "Black mates: from its own side the score is positive";
}

TEST_F(UciEngine, Chess960CastlingBothWays) {
  engine.send("setoption name UCI_Chess960 value true");
  struct Case {
    const char* name;
    const char* fen;
    const char* castling;  // the only mate: the king takes its own rook
  };
  const Case cases[] = {
      {"king side, Shredder letters", "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1", "g1h1"},
      {"king side, X-FEN letters", "4rkr1/4p1p1/8/8/8/8/8/6KR w K - 0 1", "g1h1"},
      {"queen side, Shredder letters", "2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1", "b1a1"},
      {"queen side, X-FEN letters", "2rkr3/2p1p3/8/8/8/8/8/RK6 w Q - 0 1", "b1a1"},
      {"queen side, enemy rook in the corner behind a bishop", "2rkr3/2p1p3/8/8/8/8/8/rBRK4 w C - 0 1", "d1c1"},
  };
  for (const Case& c : cases) {
    // Written by the engine...
    engine.send(std::string("position fen ") + c.fen);
    std::vector<std::string> answer = go("depth 3");
    ASSERT_GE(answer.size(), 2u) << c.name;
    EXPECT_EQ(answer[1], c.castling) << c.name;
    // ...and read from the interface: after it Black is mated.
    engine.send(std::string("position fen ") + c.fen + " moves " + c.castling);
    answer = go("depth 3");
    ASSERT_EQ(answer.size(), 2u) << c.name;
    EXPECT_EQ(answer[1], "(none)") << c.name;
  }
  // Without Chess960 the standard start position castles with the king's two-square step.
  engine.send("setoption name UCI_Chess960 value false");
  engine.send("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 f8c5");
  expectLegalAnswer(go("depth 3"), positionAfter("startpos", {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f8c5"}));
}

TEST_F(UciEngine, QuitAndEndOfInputExitWithCodeZero) {
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(SHORT_WAIT), 0);

  EngineProcess second;
  second.send("uci");
  second.send("position startpos");
  second.send("go infinite");
  usleep(200000);
  second.closeInput();
  EXPECT_EQ(second.waitExit(SHORT_WAIT), 0) << "the search thread is not waited for";
}

TEST_F(UciEngine, BadInputIsDroppedAndPlayGoesOn) {
  engine.send("position startpos moves e2e4");
  engine.send("frobnicate the board");
  engine.send("go wtime abc btime -x depth");
  engine.waitFor("bestmove", SEARCH_WAIT);
  engine.send("position fen this/is/no/fen w - - 0 1 moves e7e5");           // rejected FEN: moves go on the old game
  engine.send("position startpos moves e2e4 e9e5 zz e2e3 e7e5 e1e8 Nf3 a7a8q");  // illegal and garbled moves are skipped
  engine.send("setoption name Hash value abc");
  engine.send("setoption name UCI_Elo value");
  engine.send(std::string(10000, 'x'));  // longer than the line buffer
  engine.sendRaw(std::string("\x01\x02\xff\xfe go\x00 stop\n", 14));
  engine.send("ponderhit");
  engine.send("stop");
  engine.drain(1000);
  engine.send("isready");
  EXPECT_NE(engine.waitFor("readyok", SHORT_WAIT), "");
  engine.send("position startpos moves e2e4 e7e5");
  expectLegalAnswer(go("wtime 2000 btime 2000"), positionAfter("startpos", {"e2e4", "e7e5"}));
}

TEST_F(UciEngine, HashOptionFromTheCommandLine) {
  EngineProcess sized({"-H64"});
  sized.send("uci");
  sized.send("setoption name Hash value 1");
  sized.send("setoption name Clear Hash");
  sized.send("position startpos");
  sized.send("go depth 5");
  std::vector<std::string> answer = wordsOf(sized.waitFor("bestmove", SEARCH_WAIT));
  ASSERT_GE(answer.size(), 2u);
  Position start = positionFrom(START_FEN);
  EXPECT_TRUE(playText(start, answer[1]));
}

}  // namespace
