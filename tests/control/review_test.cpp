// The game review in-process: the arithmetic that turns scores into winning chances,
// marks and accuracies, and an engine reviewing small games whose verdict a player knows.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/engine.h"
#include "control/review.h"
#include "control/review_output.h"
#include "control/review_scoring.h"
#include "control/startup.h"
#include "movegen/pgn.h"
#include "search/scores.h"
#include "support.h"

namespace {

TEST(ReviewScoring, WinningChancesFollowTheCurveAndStopAtTheLimit) {
  struct Case {
    const char* name;
    int cp;
    double win;
  } cases[] = {
      {"level", 0, 50.0},
      {"a pawn up", 100, 59.1026},
      {"a pawn down", -100, 40.8974},
      {"a piece up", 300, 75.1126},
      {"at the limit", 1000, 97.5447},
      {"beyond the limit counts as the limit", 2000, 97.5447},
      {"lost", -1000, 2.4553},
  };
  for (const Case& c : cases) EXPECT_NEAR(winPercent(c.cp), c.win, 1e-3) << c.name;
  // A mate is the limit, from either side's view.
  EXPECT_EQ(reviewCentipawns(MATE_SCORE - 3, WHITE), REVIEW_CP_LIMIT);
  EXPECT_EQ(reviewCentipawns(MATE_SCORE - 3, BLACK), -REVIEW_CP_LIMIT);
  EXPECT_EQ(reviewCentipawns(-45, BLACK), 45);
}

TEST(ReviewScoring, MoveAccuracyFallsWithTheDropOfWinningChances) {
  struct Case {
    const char* name;
    double before, after, accuracy;
  } cases[] = {
      {"nothing lost", 60, 60, 100},
      {"chances gained", 40, 55, 100},
      {"five points", 60, 55, 79.817},
      {"ten points", 60, 50, 63.5826},
      {"twenty points", 70, 50, 40.0204},
      {"fifty points", 75, 25, 8.5303},
      {"everything thrown away is 0, not below", 95, 5, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(moveAccuracy(c.before, c.after), c.accuracy, 1e-3) << c.name;
}

TEST(ReviewScoring, MarksComeAtFiveTenAndFifteenPointsWithTheirNags) {
  struct Case {
    double drop;
    MoveMark mark;
    int nag;
  } cases[] = {
      {-20, MoveMark::NONE, 0},      {0, MoveMark::NONE, 0},          {4.99, MoveMark::NONE, 0},
      {5, MoveMark::INACCURACY, 6},  {9.99, MoveMark::INACCURACY, 6}, {10, MoveMark::MISTAKE, 2},
      {14.99, MoveMark::MISTAKE, 2}, {15, MoveMark::BLUNDER, 4},      {80, MoveMark::BLUNDER, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(markForDrop(c.drop), c.mark) << c.drop;
    EXPECT_EQ(markNag(markForDrop(c.drop)), c.nag) << c.drop;
  }
}

TEST(ReviewScoring, EvalTextIsPawnsFromWhitesViewOrMovesToMate) {
  struct Case {
    int score;
    const char* text;
  } cases[] = {
      {35, "0.35"},
      {0, "0.00"},
      {-5, "-0.05"},
      {-120, "-1.20"},
      {1234, "12.34"},
      {MATE_SCORE - 2, "#1"},      // White to move mates at once
      {MATE_SCORE - 3, "#1"},      // Black to move, White mates next move
      {MATE_SCORE - 6, "#3"},      // White to move, mate in three
      {-(MATE_SCORE - 5), "#-2"},  // Black mates in two
      {MATE_SCORE, "#0"},          // Black is mated on the board
      {-MATE_SCORE, "#-0"},        // White is mated on the board
  };
  for (const Case& c : cases) EXPECT_EQ(evalText(c.score), c.text) << c.score;
}

// Four positions, three moves: White, Black, White. The side's accuracy mixes the
// weighted and the harmonic mean of its judged moves.
TEST(ReviewScoring, GameAccuracyMixesTheWeightedAndTheHarmonicMean) {
  std::vector<double> quiet = {50, 50, 50, 50};
  std::vector<JudgedMove> moves = {{100, true}, {30, true}, {50, true}};
  // All weights equal (a game without swings): (75 + 66.67) / 2 for White.
  EXPECT_NEAR(gameAccuracy(quiet, moves, WHITE, WHITE), (75.0 + 2.0 / (1 / 100.0 + 1 / 50.0)) / 2, 1e-9);
  EXPECT_NEAR(gameAccuracy(quiet, moves, WHITE, BLACK), 30.0, 1e-9);
  // A move not judged (a book move, the other side's) is left out; no judged move is 0.
  moves[1].judged = false;
  EXPECT_EQ(gameAccuracy(quiet, moves, WHITE, BLACK), 0.0);
  EXPECT_NEAR(gameAccuracy(quiet, moves, BLACK, BLACK), (75.0 + 2.0 / (1 / 100.0 + 1 / 50.0)) / 2, 1e-9);
  // A hopeless move counts as 1 in the harmonic mean, not as 0.
  std::vector<JudgedMove> hopeless = {{0, true}, {100, true}, {100, true}};
  EXPECT_NEAR(gameAccuracy(quiet, hopeless, WHITE, WHITE), (50.0 + 2.0 / (1.0 + 1 / 100.0)) / 2, 1e-9);
}

// The same slip costs more in a sharp stretch of the game than in a quiet one.
TEST(ReviewScoring, GameAccuracyWeighsMovesByHowSharpTheGameWas) {
  // Twenty moves; White's first move is the slip, the others perfect.
  std::vector<JudgedMove> moves(20, JudgedMove{100, true});
  std::vector<double> wins(21, 50.0);
  std::vector<JudgedMove> slipLate = moves, slipEarly = moves;
  slipEarly[0].accuracy = 40;
  slipLate[18].accuracy = 40;
  // The game swings wildly around its first moves and is quiet at the end.
  for (int i = 0; i < 4; ++i) wins[static_cast<size_t>(i)] = i % 2 == 0 ? 90.0 : 10.0;
  double sharp = gameAccuracy(wins, slipEarly, WHITE, WHITE);
  double quiet = gameAccuracy(wins, slipLate, WHITE, WHITE);
  EXPECT_LT(sharp, quiet);
}

// ---------------------------------------------------------------------------------
// An engine reviewing games.

class ReviewEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    engine = std::make_unique<Engine>();
    startEngine(*engine);
    prepareReviewEngine(*engine, 1);
    settings.budget.depth = 4;
    settings.bookMovesKnown = false;
  }
  void TearDown() override { endEngine(*engine); }

  static PgnGame gameFrom(const std::string& text) {
    std::string copy = text;
    PgnReader reader{&copy, 0};
    PgnGame game;
    EXPECT_TRUE(readPgnGame(reader, PgnReadOptions{}, game)) << text;
    EXPECT_EQ(game.problem, "") << text;
    return game;
  }

  std::unique_ptr<Engine> engine;
  ReviewSettings settings;
};

TEST_F(ReviewEngine, MarksTheMovesThatThrowChancesAwayAndNotTheBestOnes) {
  struct Case {
    const char* name;
    const char* pgn;
    size_t ply;  // 1-based, of the move looked at
    std::vector<MoveMark> marks;
    const char* eval;  // after the move; "" for any
  } cases[] = {
      {"the queen hangs", "1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *", 5, {MoveMark::BLUNDER}, ""},
      {"the queen taken back is the best move", "1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 *", 6, {MoveMark::NONE}, ""},
      {"a pawn left for nothing",
       "[FEN \"4k3/ppp1pppp/2n5/8/3P4/2P5/PP3PPP/4KN2 w - - 0 1\"]\n[SetUp \"1\"]\n\n1. c4 Nxd4 *",
       1,
       {MoveMark::INACCURACY, MoveMark::MISTAKE},
       ""},
      {"a defence that allows mate in one",
       "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0",
       6,
       {MoveMark::BLUNDER},
       "#1"},
      {"the mate itself", "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0", 7, {MoveMark::NONE}, "#0"},
  };
  // Each game is reviewed once, for all its cases.
  std::map<std::string, GameVerdict> verdicts;
  for (const Case& c : cases) {
    PgnGame game = gameFrom(c.pgn);
    if (verdicts.count(c.pgn) == 0) verdicts[c.pgn] = reviewGame(*engine, game, settings);
    const GameVerdict& verdict = verdicts[c.pgn];
    ASSERT_GE(verdict.moves.size(), c.ply) << c.name;
    const MoveVerdict& move = verdict.moves[c.ply - 1];
    EXPECT_TRUE(move.judged) << c.name;
    bool expected = false;
    for (MoveMark mark : c.marks) expected = expected || move.mark == mark;
    EXPECT_TRUE(expected) << c.name << ": mark " << static_cast<int>(move.mark) << ", drop " << move.winDrop;
    if (*c.eval != '\0') {
      EXPECT_EQ(evalText(move.scoreAfter), c.eval) << c.name;
    }
    // A marked move comes with a better line, which starts with another move.
    if (move.mark != MoveMark::NONE) {
      ASSERT_FALSE(move.better.moves.empty()) << c.name;
      EXPECT_FALSE(sameMove(move.better.moves[0], game.nodes[static_cast<size_t>(move.node)].move)) << c.name;
    }
  }
}

// What the engine searched for one game leaves nothing behind that changes the next.
TEST_F(ReviewEngine, AGamesVerdictDoesNotDependOnTheGamesBeforeIt) {
  PgnGame game = gameFrom("1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O *");
  PgnGame other = gameFrom("1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 *");
  settings.budget = ReviewBudget{3000, 0, 0};
  std::string first = writePgnGame(annotatedGame(game, reviewGame(*engine, game, settings), settings, nullptr));
  reviewGame(*engine, other, settings);
  std::string again = writePgnGame(annotatedGame(game, reviewGame(*engine, game, settings), settings, nullptr));
  EXPECT_EQ(again, first);
}

TEST_F(ReviewEngine, SidesAndTheFirstMoveChooseWhatIsJudged) {
  PgnGame game = gameFrom("1. e4 e5 2. Qh5 Nc6 3. Qxe5+ Nxe5 4. d4 Nc6 *");
  settings.budget = ReviewBudget{2000, 0, 0};
  settings.sides = BLACK;
  settings.fromMove = 2;
  GameVerdict verdict = reviewGame(*engine, game, settings);
  ASSERT_EQ(verdict.moves.size(), 8u);
  // Move 1 is not searched; from move 2 on every position is, and only Black is judged.
  EXPECT_EQ(verdict.positionsSearched, 7);
  for (size_t i = 0; i < verdict.moves.size(); ++i) {
    EXPECT_EQ(verdict.moves[i].searched, i >= 2) << i;
    EXPECT_EQ(verdict.moves[i].judged, i >= 2 && verdict.moves[i].mover == BLACK) << i;
  }
  EXPECT_EQ(verdict.sides[WHITE].judgedMoves, 0);
  EXPECT_EQ(verdict.sides[BLACK].judgedMoves, 3);
  EXPECT_EQ(verdict.sides[WHITE].blunders, 0) << "the queen's loss is White's, who is not judged";
}

// The game's moves go into the engine's own game one by one, castling included, also
// where Chess960 puts the king and rooks elsewhere.
TEST_F(ReviewEngine, EveryMoveOfAChess960GameIsPlayedIntoTheEngine) {
  PgnGame game = gameFrom(
      "[Variant \"Chess960\"]\n[FEN \"nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1\"]\n\n"
      "1. c4 c5 2. Bc2 Bc7 3. O-O-O O-O-O 4. d4 d5 *");
  ASSERT_TRUE(game.chess960);
  settings.budget = ReviewBudget{1000, 0, 0};
  GameVerdict verdict = reviewGame(*engine, game, settings);
  EXPECT_EQ(verdict.problem, "");
  ASSERT_EQ(verdict.moves.size(), 8u);
  EXPECT_EQ(verdict.positionsSearched, 9);
}

// The review can be stopped from its progress callback, as a page's Cancel button does.
TEST_F(ReviewEngine, TheProgressCallbackSeesEachPositionAndCanStopTheReview) {
  PgnGame game = gameFrom("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *");
  settings.budget = ReviewBudget{1000, 0, 0};
  struct Seen {
    std::vector<int> done;
    int total = 0;
  } seen;
  auto stopAtThree = [](void* context, int done, int total) {
    Seen& s = *static_cast<Seen*>(context);
    s.done.push_back(done);
    s.total = total;
    return done < 3;
  };
  GameVerdict verdict = reviewGame(*engine, game, settings, ReviewProgress{stopAtThree, &seen});
  EXPECT_TRUE(verdict.stopped);
  EXPECT_EQ(seen.done, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(seen.total, 7);
  EXPECT_EQ(verdict.moves.size(), 2u);
}

}  // namespace
