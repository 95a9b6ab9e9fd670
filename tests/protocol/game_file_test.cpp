// The result lines of a finished game and the PGN file of games.

#include "protocol/game_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "file_faults.h"
#include "movegen/validate.h"
#include "pgn_reader.h"
#include "protocol/front_end.h"
#include "protocol/move_text.h"
#include "protocol/winboard.h"
#include "protocol_support.h"

namespace {

using GameFileTest = RecordedGameTest;

TEST_F(GameFileTest, GameEndTestAndResultLines) {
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
    game.result = RESULT_IN_PROGRESS;
    GameEnd end = gameOverTest(game, position);
    EXPECT_EQ(end.over, c.over != 0) << c.name;
    EXPECT_EQ(game.result, c.result) << c.name;
    testing::internal::CaptureStdout();
    printGameEnd(end);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines) << c.name;
  }
}

// The game file of a WinBoard front end of the test's own (its engine is not started: the
// file is written from its game and the front end's state).
class PgnFile : public ::testing::Test {
 protected:
  PgnFile() : frontEnd(std::make_unique<ProtocolFrontEnd>()), game(frontEnd->engine.game) {}
  void SetUp() override {
    initTables();
    clearGameRecord(game);
    game.start = positionFrom(START_FEN);
    char pattern[] = "/tmp/korvane-pgn-XXXXXX";
    directory = mkdtemp(pattern);
    original = std::filesystem::current_path();
    std::filesystem::current_path(directory);
  }
  void TearDown() override {
    std::filesystem::current_path(original);
    std::filesystem::remove_all(directory);
  }
  std::string pgnText() {
    std::ifstream in(PGN_FILE_NAME);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Plays moves on position, each recorded as the user's move.
  void play(Position& position, std::initializer_list<const char*> moves) {
    for (const char* m : moves) ASSERT_TRUE(playAndRecord(game, position, m)) << m;
  }
  // Ends the game in position with result, the engine playing the side after opponent.
  void finishGame(const Position& position, int opponent, int result) {
    game.position = position;
    frontEnd->engine.opponentSide = opponent;
    game.result = result;
  }
  void nameOpponent(const char* name) {
    std::snprintf(frontEnd->winboard.opponentName, sizeof(frontEnd->winboard.opponentName), "%s", name);
  }
  int writePgn() { return ::writePgn(*frontEnd); }
  void winboard(const char* line) { handleWinBoardLine(*frontEnd, line); }

  std::unique_ptr<ProtocolFrontEnd> frontEnd;
  Game& game;
  std::string directory;
  std::filesystem::path original;
};

TEST_F(PgnFile, GamesAreAppendedInTheExportFormat) {
  Position board = positionFrom(START_FEN);
  play(board, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f6e4", "c4f7", "e8f7"});
  nameOpponent("Al \"the\" \\ Rook");
  winboard("level 40 0:15 0\n");
  finishGame(board, BLACK, RESULT_WHITE_WINS);
  ASSERT_EQ(writePgn(), 1);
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
  clearGameRecord(game);
  Position setUp = positionFrom("4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
  game.start = setUp;
  play(setUp, {"e8d7", "b7b8n", "d7c7"});
  nameOpponent("Human");
  finishGame(setUp, NEITHER_SIDE, RESULT_DRAW);
  ASSERT_EQ(writePgn(), 1);
  std::string text = pgnText();
  ASSERT_EQ(text.compare(0, first.size(), first), 0) << "appended, not overwritten";
  std::string second = text.substr(first.size());
  EXPECT_NE(second.find("[White \"Human\"]\n[Black \"Human\"]\n[Result \"1/2-1/2\"]\n"), std::string::npos) << second;
  EXPECT_NE(second.find("[PlyCount \"3\"]\n[SetUp \"1\"]\n[FEN \"4k3/1P6/8/8/8/8/8/4K3 b - - 0 1\"]\n\n"
                        "1... Kd7 2. b8=N+ Kc7 1/2-1/2\n\n"),
            std::string::npos)
      << second;

  std::vector<ExportedGame> games = readPgnGames(text);
  ASSERT_EQ(games.size(), 2u) << text;
  EXPECT_EQ(games[0].problems + games[1].problems, "") << text;
  EXPECT_TRUE(positionsEqual(games[0].end, board));
  EXPECT_TRUE(positionsEqual(games[1].end, setUp));
}

// The level command as WinBoard sends it (base in minutes or minutes:seconds) and the
// TimeControl tag: moves per control, base plus increment, a plain base, or unknown.
TEST_F(PgnFile, TimeControlIsTheLevelPlayed) {
  struct Case {
    const char* level;
    const char* tag;
  };
  const Case cases[] = {
      {"level 40 0:15 0", "40/15"},   {"level 40 5 0", "40/300"},   {"level 0 5 3", "300+3"}, {"level 0 2:30 0", "150"},
      {"level 40 25+5 0", "40/1500"}, {"level 0 0:30 12", "30+12"}, {"level x y z", "-"},     {"level 40 5", "-"},
  };
  Position board = positionFrom(START_FEN);
  play(board, {"e2e4", "e7e5"});
  finishGame(board, BLACK, RESULT_DRAW);
  for (const Case& c : cases) {
    winboard((std::string(c.level) + "\n").c_str());
    std::filesystem::remove(PGN_FILE_NAME);
    ASSERT_EQ(writePgn(), 1);
    EXPECT_NE(pgnText().find("[TimeControl \"" + std::string(c.tag) + "\"]\n"), std::string::npos) << c.level << "\n"
                                                                                                   << pgnText();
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
  replayGame(game, takenBack, takenBack.ply - 2);
  finishGame(takenBack, BLACK, RESULT_BLACK_WINS);
  ASSERT_EQ(writePgn(), 1);
  EXPECT_NE(pgnText().find("[PlyCount \"1\"]\n\n1. e4 0-1\n\n"), std::string::npos) << pgnText();

  clearGameRecord(game);
  Position full = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  game.start = full;
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
  int plies = GAME_RECORD_ROOM + 10;
  for (int i = 0; i < plies; ++i) ASSERT_TRUE(playAndRecord(game, full, cycle[i % 4])) << i;
  finishGame(full, BLACK, RESULT_DRAW);
  ASSERT_EQ(writePgn(), 1);
  std::string text = pgnText();
  std::vector<ExportedGame> games = readPgnGames(text);
  ASSERT_EQ(games.size(), 3u);
  for (const ExportedGame& g : games) EXPECT_EQ(g.problems, "") << g.tag("PlyCount");
  EXPECT_EQ(games[2].moves.size(), static_cast<size_t>(game.record.count));
  ASSERT_EQ(games[2].comments.size(), 1u);
  EXPECT_EQ(games[2].comments[0],
            "{" + std::to_string(plies - game.record.count) + " more half-moves were not recorded}");
  expectPgnExtractReads(directory + "/" + PGN_FILE_NAME, 3);
}

// A game that cannot be saved whole leaves the file as it was, and the engine says why
// on one line of its error output.
TEST_F(PgnFile, AGameThatCannotBeSavedLeavesNoPartAndIsReported) {
  Position game = positionFrom(START_FEN);
  play(game, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"});
  finishGame(game, BLACK, RESULT_DRAW);
  ASSERT_EQ(writePgn(), 1);
  const std::string first = pgnText();
  auto expectRefused = [&](const char* name, const char* reason, std::string message) {
    EXPECT_EQ(message.rfind("the game is not saved: ", 0), 0u) << name << ": " << message;
    EXPECT_NE(message.find(reason), std::string::npos) << name << ": " << message;
    EXPECT_EQ(file_faults::lineCount(message), 1) << name << ": " << message;
  };

  // The disk fills up in the middle of the second game: the part written is cut off.
  {
    file_faults::ErrorOutput errors;
    file_faults::DiskFullAfter full(first.size() + 100);
    EXPECT_EQ(writePgn(), 0);
    expectRefused("full disk", "only 100 of ", errors.text());
  }
  EXPECT_EQ(pgnText(), first);
  expectPgnExtractReads(directory + "/" + PGN_FILE_NAME, 1);

  // The folder may not be written to.
  testing::internal::CaptureStderr();
  EXPECT_EQ(file_faults::inReadOnlyFolder(directory, [this] { return writePgn(); }), 0);
  expectRefused("read-only folder", "Permission denied", testing::internal::GetCapturedStderr());
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  EXPECT_EQ(pgnText(), first);

  // With room again the game is saved.
  ASSERT_EQ(writePgn(), 1);
  EXPECT_EQ(pgnText().size(), 2 * first.size());
  expectPgnExtractReads(directory + "/" + PGN_FILE_NAME, 2);

  // A device that is always full, and a folder where the file should be.
  std::filesystem::remove(PGN_FILE_NAME);
  std::filesystem::create_symlink("/dev/full", PGN_FILE_NAME);
  testing::internal::CaptureStderr();
  EXPECT_EQ(writePgn(), 0);
  expectRefused("device full", "No space left on device", testing::internal::GetCapturedStderr());
  std::filesystem::remove(PGN_FILE_NAME);
  std::filesystem::create_directory(PGN_FILE_NAME);
  testing::internal::CaptureStderr();
  EXPECT_EQ(writePgn(), 0);
  expectRefused("a folder in the way", "Is a directory", testing::internal::GetCapturedStderr());
}

}  // namespace
