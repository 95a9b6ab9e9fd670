// The UCI protocol as an interface drives it: the real engine behind pipes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "engine_process.h"
#include "protocol_support.h"

namespace {

constexpr int SHORT_WAIT = 10000;   // milliseconds for an answer that needs no search (sanitizer builds are slow)
constexpr int SEARCH_WAIT = 30000;  // generous: the machine is shared and may be slow
// The depth the tests of long lines ask for; under the sanitizers the engine searches
// some eighty times slower, and these tests there look for memory faults, not depth.
#ifdef KORVANE_SLOW_SEARCH
constexpr int DEEP_LINES = 5;
#else
constexpr int DEEP_LINES = 8;
#endif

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

  // The words after "pv" of an info line can be played one after the other from root.
  static bool lineIsLegal(const std::string& line, Position root) {
    std::vector<std::string> words = wordsOf(line);
    size_t i = 0;
    while (i < words.size() && words[i] != "pv") ++i;
    for (++i; i < words.size(); ++i)
      if (!playText(root, words[i])) return false;
    return true;
  }
  static std::string joinedWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += w + " ";
    return text;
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
  ASSERT_EQ(identification.size(), 13u) << joined(identification);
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
  EXPECT_EQ(identification[11], "option name LimitedQuickReplies type check default false");
  EXPECT_EQ(identification[12], "uciok");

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
      "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1",                     // Black is stalemated
  };
  const char* scores[] = {"score mate 0 ", "score cp 0 "};
  for (int i = 0; i < 2; ++i) {
    engine.send(positions[i]);
    std::vector<std::string> answer = go("wtime 1000 btime 1000");
    ASSERT_EQ(answer.size(), 2u) << positions[i];
    EXPECT_EQ(answer[1], "(none)") << positions[i];
    EXPECT_TRUE(contains(lastSearch, scores[i])) << positions[i] << "\n" << joined(lastSearch);
    EXPECT_FALSE(contains(lastSearch, "5000")) << joined(lastSearch);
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
  expectLegalAnswer(go("depth 3"),
                    positionAfter("startpos", {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f8c5"}));
}

// Every principal variation the engine prints can be played from the root, move after
// move; these roots once printed lines that went on with moves of older lines.
TEST_F(UciEngine, PrintedLinesAreLegalAtEveryDepth) {
  const char* fens[] = {"k7/8/2K5/8/8/8/8/7R w - - 0 1", "7k/8/5K2/8/8/8/8/R7 w - - 0 1",
                        "8/8/8/8/8/k7/8/3QK3 w - - 0 1"};
  for (const char* fen : fens) {
    engine.send(std::string("position fen ") + fen);
    expectLegalAnswer(go("depth 6"), positionFrom(fen));
    int lines = 0;
    for (const std::string& line : lastSearch) {
      if (line.rfind("info depth", 0) != 0) continue;
      ++lines;
      EXPECT_TRUE(lineIsLegal(line, positionFrom(fen))) << fen << ": " << line;
    }
    EXPECT_GT(lines, 0) << fen;
  }
}

TEST_F(UciEngine, MultiPvGivesTheBestLinesBestFirst) {
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name MultiPV value 3");
  engine.send("position fen " + fen);
  std::vector<std::string> answer = go("depth 6");
  // The last iteration's three lines: distinct first moves, scores not rising.
  std::vector<std::string> lines[4];
  for (const std::string& line : lastSearch)
    for (int k = 1; k <= 3; ++k)
      if (line.rfind("info depth 6 ", 0) == 0 && line.find(" multipv " + std::to_string(k) + " ") != std::string::npos)
        lines[k] = wordsOf(line);
  auto wordAfter = [](const std::vector<std::string>& words, const std::string& key) {
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == key) return words[i + 1];
    return std::string();
  };
  for (int k = 1; k <= 3; ++k) {
    ASSERT_FALSE(lines[k].empty()) << "line " << k << "\n" << joined(lastSearch);
    EXPECT_TRUE(lineIsLegal(joinedWords(lines[k]), positionFrom(fen))) << joinedWords(lines[k]);
  }
  EXPECT_NE(wordAfter(lines[1], "pv"), wordAfter(lines[2], "pv"));
  EXPECT_NE(wordAfter(lines[2], "pv"), wordAfter(lines[3], "pv"));
  EXPECT_NE(wordAfter(lines[1], "pv"), wordAfter(lines[3], "pv"));
  EXPECT_GE(std::stoi(wordAfter(lines[1], "cp")), std::stoi(wordAfter(lines[2], "cp")));
  EXPECT_GE(std::stoi(wordAfter(lines[2], "cp")), std::stoi(wordAfter(lines[3], "cp")));
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1], wordAfter(lines[1], "pv")) << "bestmove is the first line's move";

  // In analysis, stopped: one answer, a legal one; with one line the field is gone.
  engine.send("position fen " + fen);
  engine.send("go infinite");
  usleep(300000);
  engine.send("stop");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT)), positionFrom(fen));
  engine.send("setoption name MultiPV value 1");
  engine.send("position fen " + fen);
  go("depth 4");
  EXPECT_FALSE(contains(lastSearch, "multipv")) << joined(lastSearch);
}

// The engine's position is the last "position" command's: a search that ends by itself
// does not play its move on it. ChessX relies on that: after an analysis it changes the
// number of lines and sends "go" again without a new "position".
TEST_F(UciEngine, ASearchLeavesThePositionAsItWas) {
  engine.send("setoption name OwnBook value false");
  const Position afterH4 = positionAfter("startpos", {"h2h4"});
  for (const char* limits : {"movetime 300", "depth 5", "nodes 20000", "wtime 2000 btime 2000 winc 100 binc 100"}) {
    engine.send("position startpos moves h2h4");
    for (int again = 0; again < 2; ++again) {
      std::vector<std::string> answer = go(limits);
      SCOPED_TRACE(std::string(limits) + (again ? ", the second go" : ", the first go"));
      expectLegalAnswer(answer, afterH4);
    }
  }

  // ChessX: an analysis, its stop, two lines, and a timed search of the same position.
  const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
  engine.send("position fen " + fen);
  engine.send("go infinite");
  usleep(300000);
  engine.send("stop");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT)), positionFrom(fen));
  engine.send("setoption name MultiPV value 2");
  expectLegalAnswer(go("movetime 1000"), positionFrom(fen));
  int lines = 0;
  for (const std::string& line : lastSearch) {
    if (line.rfind("info depth", 0) != 0) continue;
    ++lines;
    EXPECT_TRUE(lineIsLegal(line, positionFrom(fen))) << line;
  }
  EXPECT_GT(lines, 0) << joined(lastSearch);
}

// With several lines each one is as long as its search: a line whose second or third
// move met a result from the table (the lines searched before it went through its
// positions) goes on with the moves the table keeps. (A search of its own, apart from the
// tests of the engine's threads: ten plies with three lines take minutes under
// ThreadSanitizer.)
using UciSearchLines = UciEngine;
TEST_F(UciSearchLines, MultiPvLinesAreAsLongAsTheirSearch) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "2r3k1/pp3ppp/4p3/3n4/3P4/P4N2/1P3PPP/3R2K1 w - - 0 25",
      "8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 w - - 0 40",
  };
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name MultiPV value 3");
  for (const char* fen : fens) {
    engine.send("ucinewgame");
    engine.send(std::string("position fen ") + fen);
    go("depth " + std::to_string(DEEP_LINES + 2), 8 * SEARCH_WAIT);
    int checked = 0;
    for (const std::string& line : lastSearch) {
      std::vector<std::string> words = wordsOf(line);
      if (words.size() < 3 || words[0] != "info" || words[1] != "depth" || std::stoi(words[2]) < DEEP_LINES) continue;
      auto pv = std::find(words.begin(), words.end(), "pv");
      if (pv == words.end() || std::find(words.begin(), words.end(), "mate") != words.end()) continue;
      ++checked;
      EXPECT_GE(words.end() - pv - 1, 4) << fen << ": " << line;
      EXPECT_TRUE(lineIsLegal(line, positionFrom(fen))) << fen << ": " << line;
    }
    EXPECT_GE(checked, 9) << fen << "\n" << joined(lastSearch);
  }
}

// An analysis of several lines goes on after a mate: the mate ends the first line's
// story, not the others'. It once printed depth 1 for all three lines and then stood still
// until "stop".
TEST_F(UciSearchLines, SeveralLinesGoOnDeepeningAfterAMate) {
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name MultiPV value 3");
  engine.send("position fen " + fen);
  engine.send("go infinite");
  int deepest[4] = {0, 0, 0, 0};
  std::vector<std::string> seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SEARCH_WAIT);
  auto allDeep = [&] { return deepest[1] >= DEEP_LINES && deepest[2] >= DEEP_LINES && deepest[3] >= DEEP_LINES; };
  while (!allDeep() && std::chrono::steady_clock::now() < deadline) {
    std::string line = engine.waitFor("info depth", SEARCH_WAIT, &seen);
    if (line.empty()) break;
    std::vector<std::string> words = wordsOf(line);
    auto multipv = std::find(words.begin(), words.end(), "multipv");
    if (multipv == words.end() || multipv + 1 == words.end()) continue;
    int k = std::stoi(*(multipv + 1));
    if (k >= 1 && k <= 3) deepest[k] = std::max(deepest[k], std::stoi(words[2]));
  }
  EXPECT_TRUE(allDeep()) << deepest[1] << " " << deepest[2] << " " << deepest[3] << "\n" << joined(seen);
  // Nothing ends the analysis but "stop", and its answer is the mate.
  EXPECT_EQ(engine.waitFor("bestmove", 300), "");
  engine.send("stop");
  std::vector<std::string> answer = wordsOf(engine.waitFor("bestmove", SHORT_WAIT));
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1], "h5f7");
}

// The strength limit is on the engine's moves in a game, never on an analysis: with the
// limit at its lowest an analysis deepens as fast as at full strength.
TEST_F(UciEngine, AnalysisIsNeverLimited) {
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name UCI_LimitStrength value true");
  engine.send("setoption name UCI_Elo value 1300");
  engine.send("position startpos moves e2e4 e7e5");
  engine.send("go infinite");
  // Held to the limit's pace an analysis stood still at some twenty-five thousand nodes.
  std::vector<std::string> seen;
  bool deep = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SEARCH_WAIT);
  while (!deep && std::chrono::steady_clock::now() < deadline) {
    std::string line = engine.waitFor("info depth", SEARCH_WAIT, &seen);
    if (line.empty()) break;
    std::vector<std::string> words = wordsOf(line);
    auto nodes = std::find(words.begin(), words.end(), "nodes");
    deep = nodes != words.end() && nodes + 1 != words.end() && std::stoll(*(nodes + 1)) > 200000;
  }
  EXPECT_TRUE(deep) << joined(seen);
  engine.send("stop");
  expectLegalAnswer(wordsOf(engine.waitFor("bestmove", SHORT_WAIT)), positionAfter("startpos", {"e2e4", "e7e5"}));
}

TEST_F(UciEngine, SearchmovesAndGoMate) {
  engine.send("position startpos");
  std::vector<std::string> answer = go("depth 5 searchmoves a2a3 h2h4 e9e9");
  ASSERT_GE(answer.size(), 2u);
  EXPECT_TRUE(answer[1] == "a2a3" || answer[1] == "h2h4") << answer[1] << " (the book is not asked either)";
  for (const std::string& line : lastSearch) {
    if (line.rfind("info depth", 0) != 0) continue;
    EXPECT_TRUE(line.find(" pv a2a3") != std::string::npos || line.find(" pv h2h4") != std::string::npos) << line;
  }
  // No named move is legal: the whole list is searched.
  engine.send("position startpos");
  expectLegalAnswer(go("depth 3 searchmoves e2e5"), positionFrom(START_FEN));

  // A bare "go mate" searches until it has the mate (no clock was given).
  const std::string fen = "8/8/8/8/8/k7/8/3QK3 w - - 0 1";
  engine.send("position fen " + fen);
  answer = go("mate 5");
  expectLegalAnswer(answer, positionFrom(fen));
  std::string mate;
  for (const std::string& line : lastSearch)
    if (line.find("score mate ") != std::string::npos) mate = line;
  ASSERT_NE(mate, "") << joined(lastSearch);
  std::vector<std::string> words = wordsOf(mate);
  for (size_t i = 0; i + 2 < words.size(); ++i)
    if (words[i] == "score") {
      EXPECT_GE(std::stoi(words[i + 2]), 1) << mate;
      EXPECT_LE(std::stoi(words[i + 2]), 5) << mate;
    }
  EXPECT_NE(mate.find(" pv " + answer[1]), std::string::npos) << "the move played begins the mate: " << mate;

  // As many moves as the number holds: any mate will do (twice the count once overflowed).
  const std::string backRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
  engine.send("position fen " + backRank);
  answer = go("mate 2147483647");
  ASSERT_GE(answer.size(), 2u);
  EXPECT_EQ(answer[1], "a1a8");
}

// Option names and values run to the word "value" and the end of the line: words of a
// command inside them are no commands.
TEST_F(UciEngine, CommandWordsCountOnlyAsWholeWords) {
  engine.send("position startpos");
  engine.send("setoption name SyzygyPath value /home/gordon/syzygy");
  engine.send("setoption name Contempt value quit");
  engine.send("isready");
  std::vector<std::string> seen;
  EXPECT_NE(engine.waitFor("readyok", SHORT_WAIT, &seen), "");
  EXPECT_EQ(countPrefix(seen, "bestmove"), 0) << joined(seen);
  EXPECT_EQ(countPrefix(seen, "info"), 0) << joined(seen);
  expectLegalAnswer(go("depth 2"), positionFrom(START_FEN));
}

// Positions no game can reach are rejected like any other bad FEN: the last position stays.
TEST_F(UciEngine, ImpossiblePositionsAreRejected) {
  const char* fens[] = {
      "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",  // two White kings
      "8/8/8/8/8/8/8/K3K3 w - - 0 1",    // two White kings, no Black one
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",  // a pawn on the first rank
      "3Pk3/8/8/8/8/8/8/4K3 w - - 0 1",  // a pawn on the last rank
  };
  for (const char* fen : fens) {
    engine.send("position startpos moves e2e4");
    engine.send(std::string("position fen ") + fen);
    expectLegalAnswer(go("depth 2"), positionAfter("startpos", {"e2e4"}));
  }
}

// A line of any length is read whole: 2,000 moves and then one more.
TEST_F(UciEngine, LongPositionLinesAreReadWhole) {
  std::string command = "position startpos moves";
  for (int i = 0; i < 500; ++i) command += " g1f3 g8f6 f3g1 f6g8";
  command += " e2e4";
  ASSERT_GT(command.size(), 10000u);
  engine.send(command);
  expectLegalAnswer(go("depth 2"), positionAfter("startpos", {"e2e4"}));
}

// Without Chess960 castling is the king's own move in coordinates, whatever its start,
// except where that move would be a single step, an ordinary king move: the king then
// moves onto its rook. Either way the interface can send the move back and the engine
// plays the same castling (here each one mates).
TEST_F(UciEngine, CastlingFromAnotherStartIsTheKingsMove) {
  engine.send("setoption name OwnBook value false");
  struct Case {
    const char* fen;
    const char* castling;
  };
  const Case cases[] = {
      {"2rkr3/2p1p3/8/8/8/8/8/RK6 w Q - 0 1", "b1a1"},
      {"4rkr1/4p1p1/8/8/8/8/8/5K1R w K - 0 1", "f1h1"},
      {"4rkr1/4p1p1/8/8/8/8/8/2K4R w K - 0 1", "c1g1"},
  };
  for (const Case& c : cases) {
    engine.send(std::string("position fen ") + c.fen);
    std::vector<std::string> answer = go("depth 3");
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[1], c.castling) << c.fen;
    EXPECT_FALSE(contains(lastSearch, "O-O")) << joined(lastSearch);
    engine.send(std::string("position fen ") + c.fen + " moves " + c.castling);
    answer = go("depth 1");
    ASSERT_GE(answer.size(), 2u);
    EXPECT_EQ(answer[1], "(none)") << c.fen << ": the castling read back mates";
  }
}

// A limited strength slows the search down, but never past its time: the engine's own
// report of the time spent stays within the move time.
TEST_F(UciEngine, LimitedStrengthKeepsToTheMoveTime) {
  engine.send("setoption name OwnBook value false");
  engine.send("setoption name UCI_LimitStrength value true");
  for (int elo : {1200, 1600, 2000}) {
    engine.send("setoption name UCI_Elo value " + std::to_string(elo));
    engine.send("position startpos moves e2e4 e7e5");
    expectLegalAnswer(go("movetime 300"), positionAfter("startpos", {"e2e4", "e7e5"}));
    int spent = 0;
    for (const std::string& line : lastSearch) {
      std::vector<std::string> words = wordsOf(line);
      for (size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i] == "time" && words[0] == "info") spent = std::max(spent, std::stoi(words[i + 1]));
    }
    // Slowed to a few hundred nodes a second it used to take 0.9 to 1.3 s.
    EXPECT_LE(spent, 300 + 150) << "Elo " << elo << "\n" << joined(lastSearch);
  }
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
  engine.send("position fen this/is/no/fen w - - 0 1 moves e7e5");  // rejected FEN: moves go on the old game
  engine.send(
      "position startpos moves e2e4 e9e5 zz e2e3 e7e5 e1e8 Nf3 a7a8q");  // illegal and garbled moves are skipped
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

// A table larger than the machine's memory cannot be had: the engine says so on its
// error output and plays on with a table of the size it had.
TEST_F(UciEngine, HashTooLargeForTheMachineKeepsTheOldSize) {
  std::ifstream meminfo("/proc/meminfo");
  long long kilobytes = 0;
  for (std::string key; meminfo >> key;) {
    long long value = 0;
    meminfo >> value;
    if (key == "MemTotal:" || key == "SwapTotal:") kilobytes += value;
  }
  // 32768 MB make a table of 2^30 buckets, 24 GiB: only a smaller machine refuses it.
  if (kilobytes == 0 || kilobytes >= 24LL * 1024 * 1024) GTEST_SKIP() << "this machine could hold the table";
  engine.send("setoption name Hash value 32768");
  engine.send("position startpos");
  expectLegalAnswer(go("depth 5"), positionFrom(START_FEN));
  EXPECT_NE(engine.errors().find("no memory for a hash table of 32768 MB"), std::string::npos) << engine.errors();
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
