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
#include "pgn_reader.h"
#include "protocol/move_text.h"
#include "protocol/winboard.h"
#include "protocol_support.h"

namespace {

// Common ground for the tests below, which share global state: searchInputs, gameRecord and the
// move hook. Each test starts with an empty record and the normal start position. A test that
// plays from another position must also put that position in searchInputs.gameStartPosition,
// because taking back and the PGN entry work from there.
class GameRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    // This hook links playMoveText to gameRecord for these tests. It is handed the position along
    // with the move, since the text of an entry needs the moving piece and what stood on the
    // target cell.
    recordMoveHook = [](const Position& before, Move move, int promotion) {
      recordGameMove(before, move, promotion);
    };
    clearGameRecord();
    searchInputs.gameStartPosition = positionFrom(START_FEN);
  }
  void TearDown() override {
    // The hook is a global that outlives the fixture, so it is taken out again before other tests
    // in the same program play moves.
    recordMoveHook = nullptr;
    clearGameRecord();
  }

  // Plays moves on position through the recording path that user moves take.
  void play(Position& position, std::initializer_list<const char*> moves) {
    // A failed ASSERT leaves this helper but not the test that called it, so after a refused move
    // the test runs on with the position reached so far. The caller's position is advanced in
    // place.
    for (const char* m : moves) ASSERT_EQ(playMoveText(m, position, 1), 1) << m;
  }
};

// Each expected entry is seven characters wide: a piece letter except for pawns, the from cell,
// '-' or 'x', the to cell, then a mark or padding. Castling is padded to the same width.
TEST_F(GameRecordTest, EntriesHoldTheMoveTextByPly) {
  Position game = positionFrom("r3k2r/6P1/8/2b5/8/8/8/R3K1NR w KQkq - 0 1");
  searchInputs.gameStartPosition = game;
  // The closing promotion does give check: both black rooks have left the eighth rank, so the
  // queen on g8 sees the king on c8. It therefore exercises the choice of "=Q" over "+".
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

// White's moves sit at even indexes and Black's at odd ones. When Black begins, entry 0 stays
// empty and still counts, so two moves give a count of 3.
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
  // The second argument is the ply to return to, not a number of moves to undo. Four moves were
  // played, so ply - 2 leaves two of them, and the later call with 1 goes back to the start
  // position.
  replayGame(game, game.ply - 2);
  EXPECT_TRUE(positionsEqual(game, afterTwo));
  replayGame(game, game.ply - 1);
  EXPECT_TRUE(positionsEqual(game, positionAfter("startpos", {"e2e4"})));
  // The next move overwrites the entry of its own ply.
  play(game, {"c7c5"});
  // Four entries had been written, but the new move is Black's first, so the count comes down to 2
  // and the old e7-e5 is replaced.
  EXPECT_EQ(gameRecord.count, 2);
  EXPECT_STREQ(gameRecord.entries[1], "c7-c5  ");
  replayGame(game, 1);
  EXPECT_TRUE(positionsEqual(game, positionFrom(START_FEN)));
}

TEST_F(GameRecordTest, LongGamesKeepRecordingEveryMove) {
  Position game = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  searchInputs.gameStartPosition = game;
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
  // 500 rounds of a four-move cycle bring the position back each time without a capture or pawn
  // move, so recording must not stop at a repetition or at fifty moves. The last index, 1999,
  // leaves remainder 3, hence Kd8-e8.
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
  // The output is compared exactly, letter for letter. A position that meets two conditions prints
  // two lines, as the stalemate beside a lone bishop shows.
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
    // The result is global, and the cases that play on come after a draw; without this reset they
    // would begin with that draw still set.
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
  // The second round trip brings the start position up for the third time, which ends the game.
  play(game, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(gameOverTest(game), 1);
  EXPECT_EQ(searchInputs.gameResult, RESULT_DRAW);

  Position quiet = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  // The counters are set by hand instead of playing the moves. 130 - 31 is 99 half-moves, one
  // short of the limit; 130 - 30 is 100, fifty by each side.
  quiet.ply = 130;
  quiet.lastIrreversible = 31;
  EXPECT_EQ(gameOverTest(quiet), 0);
  quiet.lastIrreversible = 30;
  EXPECT_EQ(gameOverTest(quiet), 1);
  testing::internal::CaptureStdout();
  printGameEnd(quiet);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1/2-1/2 {Draw by 50 Move Rule}\n");
}

// Gives each PGN test an empty directory of its own, because the file is opened by a relative
// name. The working directory belongs to the whole process, so these tests cannot run side by side
// in threads.
class PgnFile : public GameRecordTest {
 protected:
  void SetUp() override {
    GameRecordTest::SetUp();
    // mkdtemp fills in the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/korvane-pgn-XXXXXX";
    directory = mkdtemp(pattern);
    original = std::filesystem::current_path();
    std::filesystem::current_path(directory);
  }
  void TearDown() override {
    // The process steps out before the directory is deleted, and later tests find the working
    // directory they expect.
    std::filesystem::current_path(original);
    std::filesystem::remove_all(directory);
    std::snprintf(engine.opponentName, sizeof(engine.opponentName), "Human");
    handleWinBoardLine("level 0 x 0\n");  // no control known again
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

// Ends the game in position with result, the engine playing the side after opponent.
void finishGame(const Position& position, int opponent, int result) {
  // writePgn takes no arguments, so the final position, the sides and the result reach it through
  // these globals, while the moves come from the record. With BLACK as opponent the engine is
  // named as White; with NEITHER_SIDE both tags read "Human" below.
  engine.gamePosition = position;
  searchInputs.opponentSide = opponent;
  searchInputs.gameResult = result;
}

TEST_F(PgnFile, GamesAreAppendedInTheExportFormat) {
  Position game = positionFrom(START_FEN);
  play(game, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f6e4", "c4f7", "e8f7"});
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "Al \"the\" \\ Rook");
  handleWinBoardLine("level 40 0:15 0\n");
  finishGame(game, BLACK, RESULT_WHITE_WINS);
  ASSERT_EQ(writePgn(), 1);
  // The date and time vary from run to run and are matched by shape. regex_match must cover the
  // whole text, so anything extra in the file fails too. In the name, each quote and backslash is
  // expected with a backslash before it.
  std::regex expected(
      "\\[Event \"Korvane Game\"\\]\n"
      "\\[Site \"\\?\"\\]\n"
      "\\[Date \"20[0-9][0-9]\\.(0[1-9]|1[0-2])\\.(0[1-9]|[12][0-9]|3[01])\"\\]\n"
      "\\[Round \"-\"\\]\n"
      "\\[White \"Korvane 2.960r\"\\]\n"
      "\\[Black \"Al \\\\\"the\\\\\" \\\\\\\\ Rook\"\\]\n"
      "\\[Result \"1-0\"\\]\n"
      "\\[Time \"[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\"\\]\n"
      "\\[TimeControl \"40/15\"\\]\n"
      "\\[PlyCount \"10\"\\]\n"
      "\n"
      "1\\. e4 e5 2\\. Nf3 Nc6 3\\. Bc4 Nf6 4\\. O-O Nxe4 5\\. Bxf7\\+ Kxf7 1-0\n\n");
  std::string first = pgnText();
  EXPECT_TRUE(std::regex_match(first, expected)) << first;

  // A game set up with Black to move, with a promotion, follows with its start position.
  clearGameRecord();
  Position setUp = positionFrom("4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
  searchInputs.gameStartPosition = setUp;
  play(setUp, {"e8d7", "b7b8n", "d7c7"});
  std::snprintf(engine.opponentName, sizeof(engine.opponentName), "Human");
  finishGame(setUp, NEITHER_SIDE, RESULT_DRAW);
  ASSERT_EQ(writePgn(), 1);
  std::string text = pgnText();
  ASSERT_EQ(text.compare(0, first.size(), first), 0) << "appended, not overwritten";
  std::string second = text.substr(first.size());
  EXPECT_NE(second.find("[White \"Human\"]\n[Black \"Human\"]\n[Result \"1/2-1/2\"]\n"), std::string::npos) << second;
  // The empty first entry is not a half-move: PlyCount is 3, and the text opens with "1..."
  // because Black began.
  EXPECT_NE(second.find("[PlyCount \"3\"]\n[SetUp \"1\"]\n[FEN \"4k3/1P6/8/8/8/8/8/4K3 b - - 0 1\"]\n\n"
                        "1... Kd7 2. b8=N+ Kc7 1/2-1/2\n\n"),
            std::string::npos)
      << second;

  std::vector<PgnGame> games = readPgnGames(text);
  ASSERT_EQ(games.size(), 2u) << text;
  EXPECT_EQ(games[0].problems + games[1].problems, "") << text;
  // Comparing the end positions checks that the written moves lead to the same place as the game
  // played, beyond the text itself.
  EXPECT_TRUE(positionsEqual(games[0].end, game));
  EXPECT_TRUE(positionsEqual(games[1].end, setUp));
}

// The level command as WinBoard sends it (base in minutes or minutes:seconds) and the
// TimeControl tag: moves per control, base plus increment, a plain base, or unknown.
TEST_F(PgnFile, TimeControlIsTheLevelPlayed) {
  struct Case {
    const char* level;
    const char* tag;
  };
  // A base of 5 means 300 seconds and 0:15 means 15; the "+5" in 25+5 leaves no trace in the tag.
  // The two "-" cases follow a valid level, so they also show that a command that cannot be read
  // does not keep the earlier control.
  const Case cases[] = {
      {"level 40 0:15 0", "40/15"},      {"level 40 5 0", "40/300"},   {"level 0 5 3", "300+3"},
      {"level 0 2:30 0", "150"},         {"level 40 25+5 0", "40/1500"}, {"level 0 0:30 12", "30+12"},
      {"level x y z", "-"},              {"level 40 5", "-"},
  };
  Position game = positionFrom(START_FEN);
  play(game, {"e2e4", "e7e5"});
  finishGame(game, BLACK, RESULT_DRAW);
  for (const Case& c : cases) {
    handleWinBoardLine((std::string(c.level) + "\n").c_str());
    // Games are appended, so without this an entry from an earlier case could satisfy the search;
    // the second "-" would be found even if its own entry were wrong.
    std::filesystem::remove(PGN_FILE_NAME);
    ASSERT_EQ(writePgn(), 1);
    EXPECT_NE(pgnText().find("[TimeControl \"" + std::string(c.tag) + "\"]\n"), std::string::npos)
        << c.level << "\n" << pgnText();
  }
}

// A game with no move, a game with moves taken back, and a game longer than the record
// holds each give an entry that reads back cleanly; the moves beyond the record are
// counted in a comment, and no line of moves grows past 80 characters.
TEST_F(PgnFile, EmptyTakenBackAndOverlongGamesStayWellFormed) {
  Position empty = positionFrom(START_FEN);
  finishGame(empty, BLACK, RESULT_IN_PROGRESS);
  ASSERT_EQ(writePgn(), 1);
  EXPECT_NE(pgnText().find("[PlyCount \"0\"]\n\n*\n\n"), std::string::npos) << pgnText();

  Position takenBack = positionFrom(START_FEN);
  play(takenBack, {"e2e4", "e7e5", "g1f3"});
  // Three moves less two leaves 1. e4, and the entries taken back must not reach the file.
  replayGame(takenBack, takenBack.ply - 2);
  finishGame(takenBack, BLACK, RESULT_BLACK_WINS);
  ASSERT_EQ(writePgn(), 1);
  EXPECT_NE(pgnText().find("[PlyCount \"1\"]\n\n1. e4 0-1\n\n"), std::string::npos) << pgnText();

  clearGameRecord();
  Position full = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  searchInputs.gameStartPosition = full;
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
  // Ten half-moves more than GAME_RECORD_ROOM; each must still be accepted as a move once the
  // record is full.
  int plies = GAME_RECORD_ROOM + 10;
  for (int i = 0; i < plies; ++i) ASSERT_EQ(playMoveText(cycle[i % 4], full, 1), 1) << i;
  finishGame(full, BLACK, RESULT_DRAW);
  ASSERT_EQ(writePgn(), 1);
  std::string text = pgnText();
  std::vector<PgnGame> games = readPgnGames(text);
  ASSERT_EQ(games.size(), 3u);
  for (const PgnGame& g : games) EXPECT_EQ(g.problems, "") << g.tag("PlyCount");
  EXPECT_EQ(games[2].moves.size(), static_cast<size_t>(gameRecord.count));
  ASSERT_EQ(games[2].comments.size(), 1u);
  // The number left out is worked out from the actual count, so the test does not depend on how
  // much of the room the record uses.
  EXPECT_EQ(games[2].comments[0],
            "{" + std::to_string(plies - gameRecord.count) + " more half-moves were not recorded}");
  expectPgnExtractReads(directory + "/" + PGN_FILE_NAME, 3);
}

TEST_F(PgnFile, UnwritableFileIsReported) {
  // The name is taken by a directory, so opening it for writing fails even for a user with full
  // rights. writePgn must then return 0, where a saved game gives 1.
  std::filesystem::create_directory(PGN_FILE_NAME);  // a folder where the file should go
  EXPECT_EQ(writePgn(), 0);
}

}  // namespace
