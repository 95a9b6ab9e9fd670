// The thinking reports of both protocols and the strength limiter's target rate.

#include "protocol/reports.h"

#include <gtest/gtest.h>

#include <memory>

#include "control/search_thread.h"
#include "protocol/front_end.h"
#include "protocol_support.h"

namespace {

// The printers of a front end of the test's own, whose engine is not started: the lines
// are handed to them as its search would hand them.
class Reports : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    frontEnd = std::make_unique<ProtocolFrontEnd>();
    setThinkingRoot(positionFrom(START_FEN));
    line = SearchLine{};
    line.nodes = 1234;
    line.centiseconds = 150;
    line.moves[0] = 2;
    line.moves[1] = makeMoveWord(cellNamed("e2"), cellNamed("e4"), 3, 0);
    line.moves[2] = makeMoveWord(cellNamed("d7"), cellNamed("d5"), 3, 0);
  }
  void setThinkingRoot(const Position& root) { frontEnd->engine.reports.root = root; }
  // A line at depth with score; a fail high names only the line's first move.
  std::string report(int score, int depth, bool failHigh = false) {
    SearchLine reported = line;
    reported.score = score;
    reported.depth = depth;
    reported.selDepth = depth + 3;
    if (failHigh) {
      reported.bound = ScoreBound::LOWER;
      reported.moves[0] = 2;
      reported.moves[2] = PV_END_TT;
    }
    testing::internal::CaptureStdout();
    printSearchLine(*frontEnd, reported);
    return testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<ProtocolFrontEnd> frontEnd;
  SearchLine line;
};

// xboard reads a thinking line's score from the engine's point of view (its adjudication
// too): the side to move at the root.
TEST_F(Reports, WinBoardThinkingLineIsFromTheSideToMove) {
  frontEnd->uciMode = 0;
  EXPECT_EQ(report(35, 7), "7 35 150 1234 e2e4  d7d5  \n");
  line.rootSide = BLACK;
  setThinkingRoot(positionAfter("startpos", {"e2e4"}));
  line.moves[1] = makeMoveWord(cellNamed("d7"), cellNamed("d5"), 3, 0);
  line.moves[2] = makeMoveWord(cellNamed("e4"), cellNamed("d5"), 3, 0);
  EXPECT_EQ(report(-1346, 7), "7 1346 150 1234 d7d5  e4d5  \n") << "Black a queen up";
  EXPECT_EQ(report(-20, 8, true), "8 20 150 1234 d7d5  {++}\n");
  frontEnd->postThinking = 0;
  EXPECT_EQ(report(35, 7), "") << "nopost";
}

TEST_F(Reports, UciScoresAreFromTheSideToMove) {
  frontEnd->uciMode = 1;
  struct Case {
    const char* situation;
    int side, score, rootPly, draw;
    const char* text;
  };
  const Case cases[] = {
      {"White better, White to move", WHITE, 50, 1, 0, "score cp 50 "},
      {"White better, Black to move", BLACK, 50, 2, 0, "score cp -50 "},
      {"mate in three", WHITE, 9993, 1, 0, "score mate 3 "},
      {"mated in three", WHITE, -9993, 1, 0, "score mate -3 "},
      {"Black mates in two", BLACK, -9995, 2, 0, "score mate 2 "},
      {"a draw score late in the game", WHITE, 28, 81, 28, "score cp 0 "},
      {"the same score early", WHITE, 28, 80, 28, "score cp 28 "},
  };
  for (const Case& c : cases) {
    line.rootSide = c.side;
    line.drawScore = c.draw;
    Position root = positionFrom(START_FEN);
    root.ply = static_cast<uint16_t>(c.rootPly);
    setThinkingRoot(root);
    std::string line = report(c.score, 9);
    EXPECT_EQ(line.rfind("info depth 9 seldepth 12 ", 0), 0u) << c.situation << ": " << line;
    EXPECT_NE(line.find(c.text), std::string::npos) << c.situation << ": " << line;
    EXPECT_NE(line.find(" time 1500 nodes 1234 nps 822 "), std::string::npos) << "the line's own rate: " << line;
    EXPECT_NE(line.find(" hashfull "), std::string::npos) << line;
    EXPECT_NE(line.find(" pv e2e4 d7d5 \n"), std::string::npos) << line;
  }
  line.rootSide = WHITE;
  EXPECT_NE(report(40, 9, true).find("score cp 40 lowerbound time"), std::string::npos);
}

// Node counts of long analyses pass 2^32: every line prints them whole.
TEST_F(Reports, NodeCountsBeyond32BitsArePrintedWhole) {
  line.nodes = 6000000000ULL;
  frontEnd->uciMode = 1;
  EXPECT_NE(report(40, 9).find(" time 1500 nodes 6000000000 nps 4000000000 "), std::string::npos) << report(40, 9);
  frontEnd->uciMode = 0;
  EXPECT_EQ(report(35, 7), "7 35 150 6000000000 e2e4  d7d5  \n");
}

TEST_F(Reports, CurrentMoveLineOnlyAfterTheFirstSecond) {
  frontEnd->uciMode = 1;
  EngineEvent event{EngineEventKind::CURRENT_MOVE, {}, CurrentMoveReport{line.moves[1], 3, 6}};
  event.nodes = 1234;
  event.milliseconds = 400;
  testing::internal::CaptureStdout();
  printCurrentMove(*frontEnd, event);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  event.milliseconds = 2000;
  testing::internal::CaptureStdout();
  printCurrentMove(*frontEnd, event);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, "info currmove e2e4  currmovenumber 3 depth 6 nodes 1234 time 2000 nps 617 \n");
}

}  // namespace
