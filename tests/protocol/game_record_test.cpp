// The game record's text, taking moves back, game-end detection and the PGN file.

#include "protocol/game_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "control/engine_state.h"
#include "movegen/validate.h"
#include "protocol/move_text.h"
#include "protocol_support.h"

namespace {

class GameRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    recordMoveHook = [](const Position& before, Move move, int promotion) {
      recordGameMove(before, move, promotion);
    };
    clearGameRecord();
    searchInputs.gameStartPosition = positionFrom(START_FEN);
  }
  void TearDown() override {
    recordMoveHook = nullptr;
    clearGameRecord();
  }

  // Plays moves on position through the recording path that user moves take.
  void play(Position& position, std::initializer_list<const char*> moves) {
    for (const char* m : moves) ASSERT_EQ(playMoveText(m, position, 1), 1) << m;
  }
};

TEST_F(GameRecordTest, EntriesHoldTheMoveTextByPly) {
  Position game = positionFrom("r3k2r/6P1/8/2b5/8/8/8/R3K1NR w KQkq - 0 1");
  searchInputs.gameStartPosition = game;
  play(game, {"g1f3", "c5b4", "e1e2", "e8c8", "a1a2", "d8d2", "f3d2", "h8h7", "g7g8q"});
  // A promotion shows its piece where a check mark would go.
  const char* expected[] = {"Ng1-f3 ", "Bc5-b4+", "Ke1-e2 ", "O-O-O  ", "Ra1-a2 ",
                            "Rd8-d2+", "Nf3xd2 ", "Rh8-h7 ", "g7-g8=Q"};
  ASSERT_EQ(gameRecord.count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(gameRecord.entries[i], expected[i]) << i;
  EXPECT_STREQ(lastMoveText(), "g7-g8=Q");

  Position knight = positionFrom("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
  clearGameRecord();
  play(knight, {"e7e8n"});
  EXPECT_STREQ(gameRecord.entries[0], "e7-e8=N");
  Position passant = positionFrom("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  clearGameRecord();
  play(passant, {"e5d6"});
  EXPECT_STREQ(gameRecord.entries[0], "e5-d6  ") << "the en-passant cell is empty";
}

TEST_F(GameRecordTest, GameFromBlackToMoveStartsInTheSecondEntry) {
  Position game = positionFrom("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  searchInputs.gameStartPosition = game;
  play(game, {"e8d7", "e2e4"});
  EXPECT_EQ(gameRecord.count, 3);
  EXPECT_STREQ(gameRecord.entries[0], "");
  EXPECT_STREQ(gameRecord.entries[1], "Ke8-d7 ");
  EXPECT_STREQ(gameRecord.entries[2], "e2-e4  ");
}

TEST_F(GameRecordTest, TakingBackReplaysTheRecord) {
  Position game = positionFrom(START_FEN);
  play(game, {"e2e4", "e7e5", "g1f3", "b8c6"});
  Position afterTwo = positionAfter("startpos", {"e2e4", "e7e5"});
  replayGame(game, game.ply - 2);
  EXPECT_TRUE(positionsEqual(game, afterTwo));
  replayGame(game, game.ply - 1);
  EXPECT_TRUE(positionsEqual(game, positionAfter("startpos", {"e2e4"})));
  // The next move overwrites the entry of its own ply.
  play(game, {"c7c5"});
  EXPECT_EQ(gameRecord.count, 2);
  EXPECT_STREQ(gameRecord.entries[1], "c7-c5  ");
  replayGame(game, 1);
  EXPECT_TRUE(positionsEqual(game, positionFrom(START_FEN)));
}

TEST_F(GameRecordTest, LongGamesKeepRecordingEveryMove) {
  Position game = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  searchInputs.gameStartPosition = game;
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(playMoveText(cycle[i % 4], game, 1), 1) << i;
  EXPECT_EQ(gameRecord.count, 2000);
  EXPECT_STREQ(gameRecord.entries[1999], "Kd8-e8 ");
  EXPECT_STREQ(lastMoveText(), "Kd8-e8 ");
}

TEST_F(GameRecordTest, GameEndTestAndResultLines) {
  struct Case {
    const char* name;
    const char* fen;
    int over, result;
    const char* lines;
  };
  const Case cases[] = {
      {"White mated Black", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1, RESULT_WHITE_WINS, "1-0 {White Mates}\n"},
      {"Black mated White", "6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1", 1, RESULT_BLACK_WINS, "0-1 {Black Mates}\n"},
      {"stalemate", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", 1, RESULT_DRAW, "1/2-1/2 {Draw by Stalemate}\n"},
      {"king and bishop against king", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", 1, RESULT_DRAW,
       "1/2-1/2 {Draw by Insufficent Material to Mate}\n"},
      {"stalemated beside a lone bishop", "k7/2K5/1B6/8/8/8/8/8 b - - 0 1", 1, RESULT_DRAW,
       "1/2-1/2 {Draw by Stalemate}\n1/2-1/2 {Draw by Insufficent Material to Mate}\n"},
      {"knight against knight plays on", "4k3/8/8/8/8/8/8/1n2K1N1 w - - 0 1", 0, RESULT_IN_PROGRESS, ""},
      {"two knights play on", "4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 0, RESULT_IN_PROGRESS, ""},
      {"a pawn plays on", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 0, RESULT_IN_PROGRESS, ""},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    searchInputs.gameResult = RESULT_IN_PROGRESS;
    EXPECT_EQ(gameOverTest(position), c.over) << c.name;
    EXPECT_EQ(searchInputs.gameResult, c.result) << c.name;
    testing::internal::CaptureStdout();
    printGameEnd(position);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.name;
  }
}

TEST_F(GameRecordTest, RepetitionAndFiftyMovesEndTheGame) {
  Position game = positionFrom(START_FEN);
  play(game, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(gameOverTest(game), 0) << "the start position has occurred twice";
  play(game, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(gameOverTest(game), 1);
  EXPECT_EQ(searchInputs.gameResult, RESULT_DRAW);

  Position quiet = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  quiet.ply = 130;
  quiet.lastIrreversible = 31;
  EXPECT_EQ(gameOverTest(quiet), 0);
  quiet.lastIrreversible = 30;
  EXPECT_EQ(gameOverTest(quiet), 1);
  testing::internal::CaptureStdout();
  printGameEnd(quiet);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/2-1/2 {Draw by 50 Move Rule}\n");
}

class PgnFile : public GameRecordTest {
 protected:
  void SetUp() override {
    GameRecordTest::SetUp();
    char pattern[] = "/tmp/korvane-pgn-XXXXXX";
    directory = mkdtemp(pattern);
    original = std::filesystem::current_path();
    std::filesystem::current_path(directory);
  }
  void TearDown() override {
    std::filesystem::current_path(original);
    std::filesystem::remove_all(directory);
    GameRecordTest::TearDown();
  }
  std::string pgnText() {
    std::ifstream in(PGN_FILE_NAME);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string directory;
  std::filesystem::path original;
};

TEST_F(PgnFile, GameIsAppendedWithItsTags) {
  Position game = positionFrom(START_FEN);
  play(game, {"e2e4", "e7e5", "g1f3"});
  engine.gamePosition = game;
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "Alice");
  searchInputs.opponentSide = BLACK;
  searchInputs.gameResult = RESULT_WHITE_WINS;
  engine.baseMinutes = 5;
  engine.incrementSeconds = 3;
  ASSERT_EQ(writePgn(), 1);
  std::string text = pgnText();
  std::regex expected(
      "\\[Event \"Korvane Game\"\\]\n"
      "\\[Date \"(1[0-2]|[1-9])/([1-9]|[12][0-9]|3[01])/20[0-9][0-9]\"\\]\n"
      "\\[Time \"[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\"\\]\n"
      "\\[TimeControl \"300\\+3\"\\]\n"
      "\\[Current Ply \"4\"\\]\n"
      "\\[White \"Korvane 2.960r\"\\]\n"
      "\\[Black \"Alice\"\\]\n"
      "\\[Result \"1-0\"\\]\n"
      "\n"
      "1\\. e2-e4   e7-e5   \n"
      "2\\. Ng1-f3  \n\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;

  // A second game from a set-up position follows, with its FEN.
  clearGameRecord();
  Position setUp = positionFrom("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  searchInputs.gameStartPosition = setUp;
  play(setUp, {"e8d7"});
  engine.gamePosition = setUp;
  searchInputs.opponentSide = NEITHER_SIDE;
  searchInputs.gameResult = RESULT_DRAW;
  ASSERT_EQ(writePgn(), 1);
  text = pgnText();
  EXPECT_NE(text.find("[White \"Alice\"]\n[Black \"Alice\"]\n[Result \"1/2-1/2\"]\n"
                      "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - -\"]\n[SetUp \"1\"]\n\n1.  Ke8-d7  \n\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("[Event"), 0u);
  EXPECT_NE(text.find("[Event", 10), std::string::npos) << "appended, not overwritten";
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "Human");
}

TEST_F(PgnFile, UnwritableFileIsReported) {
  std::filesystem::create_directory(PGN_FILE_NAME);  // a folder where the file should go
  EXPECT_EQ(writePgn(), 0);
}

}  // namespace
