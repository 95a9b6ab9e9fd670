// The WinBoard protocol as xboard drives it: the real engine behind pipes.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <map>
#include <regex>

#include "engine_process.h"
#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"
#include "pgn_reader.h"
#include "protocol/game_file.h"
#include "protocol_support.h"

namespace {

// A move as interfaces that read nothing else need it (Knights, for one): the two squares
// and the promotion piece in lower case, castling as the king's two-square move; in
// Fischer Random, where the king's move can be ambiguous, castling as O-O or O-O-O.
bool isCoordinateMove(const std::string& text, bool fischerRandom) {
  static const std::regex coordinates("[a-h][1-8][a-h][1-8][qrbn]?");
  if (fischerRandom && (text == "O-O" || text == "O-O-O")) return true;
  return std::regex_match(text, coordinates);
}

constexpr int SHORT_WAIT = 10000;  // generous for sanitizer builds on a busy machine
constexpr int SEARCH_WAIT = 30000;

class WinBoardEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_NE(engine.waitFor("feature done=1", SHORT_WAIT, &features), "");
  }
  void TearDown() override {
    std::string errors = engine.errors();
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  }

  // Waits for the engine's move, checks it is written in coordinates and legal in
  // position, and plays it there.
  void expectMove(Position& position, std::vector<std::string>* seen = nullptr, bool fischerRandom = false) {
    std::string line = engine.waitFor("move ", SEARCH_WAIT, seen);
    ASSERT_NE(line, "") << joined(engine.transcript);
    std::string text = line.substr(5);
    EXPECT_TRUE(isCoordinateMove(text, fischerRandom)) << line;
    EXPECT_TRUE(playText(position, text, fischerRandom)) << line;
  }

  // Sends a move for the side to move and plays it on position too.
  void userMove(Position& position, const std::string& move) {
    ASSERT_TRUE(playText(position, move)) << move;
    engine.send(move);
  }

  // Waits until the engine has handled everything sent so far (a ping answered) and
  // reads the games in its game file; pgn receives the file's text.
  std::vector<ExportedGame> savedGames(std::string& pgn) {
    engine.send("ping 1");
    if (engine.waitFor("pong 1", SHORT_WAIT) == "") ADD_FAILURE() << "no pong: " << joined(engine.transcript);
    pgn = engine.fileText(PGN_FILE_NAME);
    return readPgnGames(pgn);
  }

  EngineProcess engine;
  std::vector<std::string> features;
};

TEST_F(WinBoardEngine, ProtoverIsAnsweredWithTheFeatureLines) {
  ASSERT_EQ(features.size(), 11u) << joined(features);
  EXPECT_EQ(features[0], "feature myname=\"Korvane 2.960r\" name=1 setboard=1 ping=1");
  EXPECT_EQ(features[1], "feature variants=\"normal,fischerandom\"");
  EXPECT_EQ(features[2], "feature smp=1");
  EXPECT_EQ(features[3], "feature memory=1");
  // PyChess uses an engine as an analyser only when it says it can be one.
  EXPECT_EQ(features[4], "feature analyze=1 sigint=0 sigterm=0");
  // The strength limit, the book, the table and the threads in xboard's engine settings,
  // with the UCI options' ranges.
  EXPECT_EQ(features[5], "feature option=\"UCI_LimitStrength -check 0\"");
  std::vector<std::string> elo = wordsOf(features[6]);
  ASSERT_EQ(elo.size(), 6u) << features[6];
  EXPECT_EQ(elo[1] + " " + elo[2], "option=\"UCI_Elo -spin");
  EXPECT_EQ(elo[4], "1200");
  EXPECT_EQ(std::stoi(elo[5].substr(0, elo[5].size() - 1)) % 10, 0) << features[6];
  EXPECT_EQ(features[7], "feature option=\"OwnBook -check 1\"");
  EXPECT_EQ(features[8], "feature option=\"Hash -spin 24 2 32768\"");
  EXPECT_EQ(features[9], "feature option=\"Threads -spin 1 1 256\"");
  EXPECT_EQ(features[10], "feature done=1");
  engine.send("accepted myname");
  engine.send("accepted analyze");
  engine.send("ping 7");
  EXPECT_EQ(engine.onlyLine(500), "pong 7");
}

// The book is an engine setting too: turned off, the first move is searched (its thinking
// lines are deeper than the book's depth 0); turned on again, the book answers.
TEST_F(WinBoardEngine, TheBookIsAnOptionOfItsOwn) {
  struct Case {
    const char* option;
    bool fromBook;
  };
  for (const Case& c : {Case{"option OwnBook=0", false}, Case{"option OwnBook=1", true}}) {
    engine.send("new");
    engine.send("post");
    engine.send(c.option);
    engine.send("st 1");
    engine.send("e2e4");
    std::vector<std::string> seen;
    Position game = positionAfter("startpos", {"e2e4"});
    expectMove(game, &seen);
    int deepest = -1;
    for (const std::string& line : seen)
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
        deepest = std::max(deepest, std::stoi(line));
    if (c.fromBook)
      EXPECT_EQ(deepest, 0) << c.option << "\n" << joined(seen);
    else
      EXPECT_GT(deepest, 0) << c.option << "\n" << joined(seen);
  }
}

TEST_F(WinBoardEngine, AnswersUserMovesAndPlaysTheSideToMoveAfterGo) {
  Position game = positionFrom(START_FEN);
  engine.send("new");
  engine.send("level 40 0:30 0");
  engine.send("time 3000");
  engine.send("otim 3000");
  userMove(game, "e2e4");
  expectMove(game);  // the engine plays Black after "new"
  userMove(game, "g1f3");
  expectMove(game);

  // "go" makes the engine play the side to move: here White, after force and a move.
  engine.send("force");
  userMove(game, "d2d3");
  engine.send("go");
  expectMove(game);
  EXPECT_EQ(game.sideToMove, WHITE);
}

// With "hard" the engine thinks on the opponent's time about the reply it expects (the
// second move of its last principal variation): playing that reply is a ponder hit,
// anything else a miss. Either way it answers with a legal move.
TEST_F(WinBoardEngine, PonderingAnswersTheExpectedReplyAndOtherMoves) {
  Position game = positionFrom(START_FEN);
  engine.send("new");
  engine.send("hard");
  engine.send("post");
  engine.send("level 0 1 0");
  std::vector<std::string> seen;
  userMove(game, "e2e4");
  for (int turn = 0; turn < 6; ++turn) {
    engine.send("time 1000");
    seen.clear();
    expectMove(game, &seen);
    // The reply the engine expects, from its last thinking line, when it is legal.
    std::string expected;
    for (const std::string& line : seen) {
      std::vector<std::string> words = wordsOf(line);
      if (words.size() >= 6 && std::isdigit(static_cast<unsigned char>(words[0][0]))) expected = words[5];
    }
    std::string reply;
    for (char c : expected)
      if (c != 'x' && c != '+') reply += c;
    Position probe = game;
    bool hit = turn % 2 == 0 && !reply.empty() && playText(probe, reply);
    if (!hit) {
      // Any other legal move: the first one the validator accepts.
      for (const char* candidate : {"a2a3", "h2h3", "a3a4", "h3h4", "g1f3", "b1c3", "d2d3", "g2g3"}) {
        Position trial = game;
        if (candidate != reply && playText(trial, candidate)) {
          reply = candidate;
          break;
        }
      }
    }
    usleep(200000);  // let the ponder search run
    userMove(game, reply);
  }
  engine.send("time 1000");
  expectMove(game);
  engine.send("force");
  engine.send("ping 1");
  ASSERT_NE(engine.waitFor("pong 1", SHORT_WAIT), "");
}

TEST_F(WinBoardEngine, ForceSetboardUndoAndRemoveChangeTheGame) {
  engine.send("new");
  engine.send("force");
  engine.send("e2e4");
  engine.send("e7e5");
  engine.send("g1f3");
  engine.send("remove");  // back to after 1. e4
  engine.send("undo");    // back to the start
  engine.send("go");
  Position start = positionFrom(START_FEN);
  expectMove(start);

  engine.send("force");
  engine.send("setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  engine.send("go");
  Position board = positionFrom("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  expectMove(board);

  // A rejected FEN leaves the game as it was.
  engine.send("force");
  engine.send("setboard 8/8/8/8 w - - 0 1");
  engine.send("go");
  expectMove(board);
}

TEST_F(WinBoardEngine, PingDuringASearchMovesAtOnceThenAnswers) {
  engine.send("new");
  engine.send("level 1 60 0");
  engine.send("time 600000");
  engine.send("e2e4");
  usleep(300000);
  engine.send("ping 42");
  std::vector<std::string> seen;
  ASSERT_NE(engine.waitFor("pong 42", SHORT_WAIT, &seen), "");
  EXPECT_EQ(countPrefix(seen, "move "), 1) << joined(seen);
  Position game = positionAfter("startpos", {"e2e4"});
  for (const std::string& line : seen) {
    if (line.rfind("move ", 0) == 0) {
      EXPECT_TRUE(playText(game, line.substr(5))) << line;
    }
  }
}

TEST_F(WinBoardEngine, MoveNowAndPostingAreObeyed) {
  engine.send("new");
  engine.send("nopost");
  engine.send("level 1 60 0");
  engine.send("time 600000");
  engine.send("d2d4");
  usleep(300000);
  engine.send("?");
  std::vector<std::string> seen;
  Position game = positionAfter("startpos", {"d2d4"});
  expectMove(game, &seen);
  for (const std::string& line : seen) EXPECT_EQ(line.rfind("move ", 0), 0u) << "no thinking after nopost: " << line;

  engine.send("post");
  engine.send("sd 4");
  engine.send("c2c4");
  game = positionAfter("startpos", {"d2d4"});
  ASSERT_TRUE(playText(game, seen.back().substr(5)));
  ASSERT_TRUE(playText(game, "c2c4"));
  seen.clear();
  expectMove(game, &seen);
  EXPECT_TRUE(contains(seen, " ")) << "thinking lines after post";
  EXPECT_GE(seen.size(), 2u) << joined(seen);
}

// "?" sent with the "go" that starts the search: the engine moves at once, and its move is
// still a searched one (the rook takes the queen), never the first move generated.
TEST_F(WinBoardEngine, MoveNowAtOnceStillPlaysASearchedMove) {
  engine.send("force");
  engine.send("level 1 60 0");
  engine.send("time 600000");
  for (int round = 0; round < 5; ++round) {
    engine.sendRaw("force\nsetboard 3qk3/8/8/8/8/8/8/3RK3 w - - 0 1\ngo\n?\n");
    std::string line = engine.waitFor("move ", SHORT_WAIT);
    ASSERT_NE(line, "") << joined(engine.transcript);
    Position game = positionFrom("3qk3/8/8/8/8/8/8/3RK3 w - - 0 1"), taken = game;
    ASSERT_TRUE(playText(game, line.substr(5))) << line;
    ASSERT_TRUE(playText(taken, "d1d8"));
    EXPECT_TRUE(positionsEqual(game, taken)) << line;
  }
}

// Two games as an interface plays them: one from the start with a castling, one set up
// with Black to move and a promotion. The game file is read back with a strict reader
// (and with Debian's pgn-extract when it is installed): every game's moves lead to the
// position that was played, under the tags of the export format.
TEST_F(WinBoardEngine, FinishedGamesAreWrittenInPgnThatReadersReplay) {
  engine.send("new");
  engine.send("name Alice");
  engine.send("level 40 0:15 0");
  engine.send("force");
  Position first = positionFrom(START_FEN);
  for (const char* move : {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}) userMove(first, move);
  engine.send("time 1500");
  engine.send("otim 1500");
  engine.send("go");  // the engine takes Black
  expectMove(first);
  userMove(first, "d2d3");
  expectMove(first);
  engine.send("result 1-0 {Black resigns}");

  engine.send("new");
  engine.send("level 0 5 2.5");  // an increment with a fraction
  engine.send("force");
  engine.send("setboard 4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
  Position second = positionFrom("4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
  engine.send("time 30000");
  engine.send("go");  // the engine takes Black, to move
  expectMove(second);
  userMove(second, "b7b8q");
  expectMove(second);
  engine.send("result 1/2-1/2 {agreed}");
  std::string pgn;
  std::vector<ExportedGame> games = savedGames(pgn);
  ASSERT_EQ(games.size(), 2u) << pgn;
  const std::regex date("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"), time("[0-9]{2}:[0-9]{2}:[0-9]{2}");
  for (const ExportedGame& game : games) {
    EXPECT_EQ(game.problems, "") << pgn;
    EXPECT_EQ(game.tag("Event"), "Korvane Game");
    EXPECT_EQ(game.tag("Site"), "?");
    EXPECT_TRUE(std::regex_match(game.tag("Date"), date)) << game.tag("Date");
    EXPECT_EQ(game.tag("Round"), "-");
    EXPECT_EQ(game.tag("White"), "Alice");
    EXPECT_EQ(game.tag("Black"), "Korvane 2.960r");
    EXPECT_TRUE(std::regex_match(game.tag("Time"), time)) << game.tag("Time");
  }
  EXPECT_TRUE(positionsEqual(games[0].end, first)) << pgn;
  EXPECT_EQ(games[0].moves[6], "O-O");
  EXPECT_EQ(games[0].tag("Result"), "1-0");
  EXPECT_EQ(games[0].tag("TimeControl"), "40/15");
  EXPECT_EQ(games[0].tag("PlyCount"), "10");
  EXPECT_EQ(games[0].tag("FEN"), "(no tag)") << "a game from the start position has no FEN tag";
  EXPECT_TRUE(positionsEqual(games[1].end, second)) << pgn;
  EXPECT_EQ(games[1].moves[1].rfind("b8=Q", 0), 0u) << games[1].moves[1];
  EXPECT_EQ(games[1].tag("Result"), "1/2-1/2");
  EXPECT_EQ(games[1].tag("TimeControl"), "300+2.5");
  EXPECT_EQ(games[1].tag("PlyCount"), "3");
  EXPECT_EQ(games[1].tag("SetUp"), "1");
  EXPECT_EQ(games[1].tag("FEN"), "4k3/1P6/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(pgn.find("\n1... "),
            pgn.find("[SetUp") + std::strlen("[SetUp \"1\"]\n[FEN \"4k3/1P6/8/8/8/8/8/4K3 b - - 0 1\"]\n"))
      << "Black's first move is numbered 1...";

  expectPgnExtractReads(engine.directory + "/" + PGN_FILE_NAME, 2);
}

// "variant fischerandom" after "new" marks the game as Chess960: the game file names the
// variant and the start position, and writes the castlings as O-O and O-O-O. The next
// "new" is ordinary chess again.
TEST_F(WinBoardEngine, FischerRandomGamesNameTheirVariant) {
  const char* start = "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1";
  engine.send("new");
  engine.send("variant fischerandom");
  engine.send("force");
  engine.send(std::string("setboard ") + start);
  Position game = positionFrom(start);
  for (const char* move : {"e2e4", "e7e5", "d1e2", "d8e7", "O-O-O"}) userMove(game, move);
  engine.send("sd 3");
  engine.send("go");
  expectMove(game, nullptr, true);
  engine.send("result 0-1");
  engine.send("new");
  engine.send("e2e4");
  Position ordinary = positionAfter("startpos", {"e2e4"});
  expectMove(ordinary);
  engine.send("result 1-0");
  std::string pgn;
  std::vector<ExportedGame> games = savedGames(pgn);
  ASSERT_EQ(games.size(), 2u) << pgn;
  EXPECT_EQ(games[0].problems + games[1].problems, "") << pgn;
  EXPECT_EQ(games[0].tag("Variant"), "fischerandom");
  EXPECT_EQ(games[0].tag("FEN"), "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w KQkq - 0 1");
  EXPECT_EQ(games[0].moves[4], "O-O-O");
  EXPECT_TRUE(positionsEqual(games[0].end, game)) << pgn;
  EXPECT_EQ(games[1].tag("Variant"), "(no tag)");
  EXPECT_TRUE(positionsEqual(games[1].end, ordinary)) << pgn;
  expectPgnExtractReads(engine.directory + "/" + PGN_FILE_NAME, 2);
}

// The interface ends a game when it finds it over (a claim, an adjudication, a flag),
// also while the engine thinks about its move or ponders on the reply: the search is
// given up, no move follows the result, and the game file holds the game as the
// interface ended it, under its result.
TEST_F(WinBoardEngine, AResultWhileTheEngineThinksOrPondersEndsTheGameThere) {
  // A middlegame out of the book: thirty seconds to think about Black's move, or a move
  // against a five-second clock and then a ponder on White's reply.
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  struct Case {
    bool ponder;
    const char* result;
    const char* resultTag;
  };
  const Case cases[] = {{false, "result 1/2-1/2 {Draw claimed}", "1/2-1/2"},
                        {true, "result 1-0 {Black resigns}", "1-0"}};
  std::vector<Position> ends;
  for (const Case& c : cases) {
    engine.send("new");
    engine.send(c.ponder ? "hard" : "easy");
    engine.send("nopost");
    engine.send(c.ponder ? "level 0 0:05 0" : "st 30");
    engine.send("force");
    engine.send(std::string("setboard ") + fen);
    Position game = positionFrom(fen);
    for (const char* move : {"a1b1", "a8b8", "b1a1"}) userMove(game, move);
    engine.send("time 500");
    engine.send("otim 500");
    engine.send("go");
    if (c.ponder) expectMove(game);
    EXPECT_EQ(engine.drain(300).size(), 0u) << "the engine thinks or ponders in silence";
    engine.send(c.result);
    std::vector<std::string> seen;
    engine.send("ping 1");
    ASSERT_NE(engine.waitFor("pong 1", SHORT_WAIT, &seen), "");
    EXPECT_EQ(seen.size(), 1u) << c.result << ": " << joined(seen);
    ends.push_back(game);
  }
  std::string pgn;
  std::vector<ExportedGame> games = savedGames(pgn);
  ASSERT_EQ(games.size(), 2u) << pgn;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(games[i].problems, "") << pgn;
    EXPECT_TRUE(positionsEqual(games[i].end, ends[i])) << pgn;
    EXPECT_EQ(games[i].tag("Result"), cases[i].resultTag) << pgn;
  }
}

// Sends a command to a running analysis, asks for its progress with "." and returns the
// number of root moves that the last "stat01" line names (an analysis prints one after
// every thinking line as well as for ".").
std::string rootMovesAfter(EngineProcess& engine, const std::string& command) {
  engine.send(command);
  usleep(200000);
  engine.send(".");
  std::vector<std::string> last;
  for (const std::string& line : engine.drain(300))
    if (line.rfind("stat01: ", 0) == 0) last = wordsOf(line);
  return last.size() >= 6 ? last[5] : "no progress line";
}

TEST_F(WinBoardEngine, AnalysisRestartsAfterEveryChangeAndReportsProgress) {
  engine.send("new");
  engine.send("post");
  EXPECT_EQ(rootMovesAfter(engine, "analyze"), "20");
  EXPECT_EQ(rootMovesAfter(engine, "e2e4"), "20") << "Black has twenty moves after 1. e4";
  EXPECT_EQ(rootMovesAfter(engine, "setboard 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), "6")
      << "four king moves, two pawn moves";
  engine.send("e2e4");
  EXPECT_EQ(rootMovesAfter(engine, "undo"), "6") << "the move taken back";
  engine.send("exit");
  engine.send("force");
  engine.send("ping 3");
  std::vector<std::string> seen;
  ASSERT_NE(engine.waitFor("pong 3", SHORT_WAIT, &seen), "");
  EXPECT_EQ(countPrefix(seen, "move "), 0) << "analysis plays no moves";
  engine.send("ping 4");
  seen.clear();
  ASSERT_NE(engine.waitFor("pong 4", SHORT_WAIT, &seen), "");
  EXPECT_EQ(seen.size(), 1u) << "the analysis has stopped: " << joined(seen);
}

// xboard shares one engine between play and analysis: after a game at a limited
// strength the user's analysis still deepens as at full strength.
TEST_F(WinBoardEngine, AnalysisWithTheStrengthLimitOnDeepens) {
  engine.send("option UCI_LimitStrength=1");
  engine.send("option UCI_Elo=1300");
  engine.send("new");
  engine.send("post");
  engine.send("force");
  engine.send("e2e4");
  engine.send("analyze");
  // Held to the limit's pace an analysis stood still at some twenty-five thousand nodes:
  // a thinking line's fourth figure is the nodes.
  std::vector<std::string> seen;
  bool deep = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SEARCH_WAIT);
  while (!deep && std::chrono::steady_clock::now() < deadline) {
    std::string line;
    if (!engine.readLine(line, SEARCH_WAIT)) break;
    seen.push_back(line);
    std::vector<std::string> words = wordsOf(line);
    deep = words.size() > 4 && std::isdigit(static_cast<unsigned char>(words[0][0])) && std::stoll(words[3]) > 200000;
  }
  EXPECT_TRUE(deep) << joined(seen);
  engine.send("exit");
  engine.send("ping 2");
  ASSERT_NE(engine.waitFor("pong 2", SHORT_WAIT), "");
}

// Leaving an analysis ("exit", or "new" without it, as some interfaces send) leaves it
// for good: in the new game the engine answers the user's move, and nothing of the
// analysis comes after.
TEST_F(WinBoardEngine, NothingOfAnAnalysisComesAfterItsEnd) {
  for (const char* leave : {"exit", "new"}) {
    engine.send("new");
    engine.send("post");
    engine.send("analyze");
    ASSERT_NE(engine.waitFor("stat01", SEARCH_WAIT), "") << leave;
    engine.send(leave);
    engine.send("new");
    engine.send("st 1");
    engine.send("e2e4");
    Position game = positionAfter("startpos", {"e2e4"});
    expectMove(game);
    engine.send(".");
    engine.send("ping 6");
    ASSERT_NE(engine.waitFor("pong 6", SHORT_WAIT), "") << leave;
    std::vector<std::string> after = engine.drain(1000);
    EXPECT_TRUE(after.empty()) << "after " << leave << ":\n" << joined(after);
  }
}

// Each line of thought is shown once: the search reports a depth when its first move
// has a score and again when the depth is done, which repeats the line when nothing
// changed in between, and xboard would list it twice.
TEST_F(WinBoardEngine, ThinkingLinesAreNotRepeated) {
  engine.send("new");
  engine.send("force");
  engine.send("post");
  engine.send("setboard 2r3k1/pp3ppp/4p3/3n4/3P4/P4N2/1P3PPP/3R2K1 w - - 0 25");
  engine.send("st 1");
  engine.send("go");
  std::vector<std::string> seen;
  Position game = positionFrom("2r3k1/pp3ppp/4p3/3n4/3P4/P4N2/1P3PPP/3R2K1 w - - 0 25");
  expectMove(game, &seen);
  std::vector<std::string> previous;
  int lines = 0;
  for (const std::string& line : seen) {
    std::vector<std::string> words = wordsOf(line);
    if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    ++lines;
    // Depth, score and moves; the time and the nodes go on growing.
    std::vector<std::string> shown = {words[0], words[1]};
    shown.insert(shown.end(), words.begin() + 4, words.end());
    EXPECT_NE(shown, previous) << line << "\n" << joined(seen);
    previous = shown;
  }
  EXPECT_GE(lines, 5) << joined(seen);
}

// Knights reads the engine's moves as coordinates (or SAN) and nothing else: a capture and
// a promotion come as the two squares, the promotion with its piece.
TEST_F(WinBoardEngine, CapturesAndPromotionsComeAsCoordinates) {
  struct Case {
    const char* fen;
    const char* move;
  };
  const Case cases[] = {
      {"3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1d8"},  // the rook takes the queen
      {"8/1P6/8/8/8/8/k7/7K w - - 0 1", "b7b8q"},   // the pawn queens
      {"7k/8/8/8/8/8/6p1/K7 b - - 0 1", "g2g1q"},   // Black's pawn queens
  };
  for (const Case& c : cases) {
    engine.send("new");
    engine.send("force");
    engine.send(std::string("setboard ") + c.fen);
    engine.send("sd 4");
    engine.send("go");
    std::string line = engine.waitFor("move ", SEARCH_WAIT);
    EXPECT_EQ(line, std::string("move ") + c.move) << c.fen << "\n" << joined(engine.transcript);
  }
}

// "evaluate" while the engine analyses: the input thread evaluates beside the search and
// gets the same value as with the engine idle (under ThreadSanitizer, without sharing
// anything mutable with the search).
TEST_F(WinBoardEngine, EvaluateDuringAnalysisMatchesTheIdleValue) {
  engine.send("force");
  engine.send("setboard r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8");
  engine.send("evaluate");
  std::string idle = engine.waitFor("Evaluation:", SHORT_WAIT);
  ASSERT_NE(idle, "");
  engine.send("analyze");
  for (int i = 0; i < 30; ++i) {
    engine.send("evaluate");
    EXPECT_EQ(engine.waitFor("Evaluation:", SHORT_WAIT), idle) << i;
    usleep(5000);
  }
  engine.send("exit");
  engine.send("ping 5");
  ASSERT_NE(engine.waitFor("pong 5", SHORT_WAIT), "");
}

struct GameEnd {
  const char* name;
  const char* fen;
  std::vector<std::string> moves;
  const char* line;
};

TEST_F(WinBoardEngine, ResultLinesAtTheEndOfTheGame) {
  const GameEnd ends[] = {
      {"mate", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"d1d8"}, "1-0 {White Mates}"},
      {"mate by Black", "3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", {"d8d1"}, "0-1 {Black Mates}"},
      {"stalemate", "k7/8/8/1Q6/8/8/8/7K w - - 0 1", {"b5b6"}, "1/2-1/2 {Draw by Stalemate}"},
      {"insufficient material",
       "4k3/8/8/8/8/8/3p4/2B1K3 w - - 0 1",
       {"e1d2"},
       "1/2-1/2 {Draw by Insufficent Material to Mate}"},
      {"repetition",
       START_FEN,
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
       "1/2-1/2 {Draw by Repetition}"},
  };
  for (const GameEnd& end : ends) {
    engine.send("new");
    engine.send("force");
    engine.send(std::string("setboard ") + end.fen);
    for (const std::string& m : end.moves) engine.send(m);
    engine.send("ping 9");
    std::vector<std::string> seen;
    ASSERT_NE(engine.waitFor("pong 9", SHORT_WAIT, &seen), "") << end.name;
    EXPECT_EQ(seen.size(), 2u) << end.name << "\n" << joined(seen);
    EXPECT_TRUE(contains(seen, end.line)) << end.name << "\n" << joined(seen);
    // "go" in a finished game claims the result again instead of moving.
    engine.send("go");
    engine.send("ping 10");
    seen.clear();
    engine.waitFor("pong 10", SHORT_WAIT, &seen);
    EXPECT_EQ(countPrefix(seen, "move "), 0) << end.name;
  }
}

// A hundred reversible half-moves without a third repetition: rooks and kings wander.
TEST_F(WinBoardEngine, FiftyMoveRuleEndsTheGame) {
  initTables();
  const char* fen = "r3k3/8/8/8/8/8/8/4K2R w - - 0 1";
  Position position = positionFrom(fen);
  engine.send("new");
  engine.send("force");
  engine.send(std::string("setboard ") + fen);
  std::map<std::string, int> seenPositions;
  for (int halfMove = 0; halfMove < 100; ++halfMove) {
    MoveList list;
    generateMoves(list, position, position.sideToMove);
    std::string chosen;
    int fewest = 1000;
    forEachGenerated(list, [&](Move m) {
      if (isCastling(m) || position.board[moveTo(m)] != EMPTY) return;
      Position next = position;
      uint32_t changed, old;
      makeMove(m, next, changed, old, QUEEN);
      if (inCheck(next, position.sideToMove) || inCheck(next, next.sideToMove)) return;
      char fenText[96];
      writeFen(next, fenText);
      int count = seenPositions[fenText];
      if (count < fewest) {
        fewest = count;
        char text[16];
        formatMove(m, text, UCI_STYLE);
        chosen = wordsOf(text)[0];
      }
    });
    ASSERT_FALSE(chosen.empty());
    ASSERT_LT(fewest, 2) << "the walk would repeat a position a third time";
    ASSERT_TRUE(playText(position, chosen));
    char fenText[96];
    writeFen(position, fenText);
    ++seenPositions[fenText];
    engine.send(chosen);
  }
  engine.send("ping 5");
  std::vector<std::string> seen;
  ASSERT_NE(engine.waitFor("pong 5", SHORT_WAIT, &seen), "");
  ASSERT_EQ(seen.size(), 2u) << joined(seen);
  EXPECT_EQ(seen[0], "1/2-1/2 {Draw by 50 Move Rule}");
}

// The thinking lines give the score from the engine's point of view, the side it plays:
// xboard adjudicates on them. "st" fixes the time of every move, whatever the clock says.
TEST_F(WinBoardEngine, ThinkingScoresAreTheEnginesAndStFixesTheMoveTime) {
  const std::string fen = "q3k3/8/8/8/8/8/3P4/4K3 b - - 0 1";  // Black, to move, a queen up
  engine.send("new");
  engine.send("force");
  engine.send("setboard " + fen);
  engine.send("post");
  engine.send("st 1");
  engine.send("level 0 60 0");
  engine.send("time 360000");
  engine.send("otim 360000");
  engine.send("go");
  std::vector<std::string> seen;
  Position game = positionFrom(fen);
  expectMove(game, &seen);
  int lines = 0, lastCentiseconds = 0;
  for (const std::string& line : seen) {
    std::vector<std::string> words = wordsOf(line);
    if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    ++lines;
    EXPECT_GT(std::stoi(words[1]), 500) << "Black's queen is the engine's: " << line;
    lastCentiseconds = std::stoi(words[2]);
  }
  EXPECT_GT(lines, 0) << joined(seen);
  // An hour on the clock would give the move well over half a minute; "st 1" gives it a
  // second. The margin allows for a sanitizer build on a loaded machine, whose clock
  // checks come further apart.
  EXPECT_LE(lastCentiseconds, 100 + 100) << joined(seen);
}

// A time per move of some fifty days is longer than any game: the engine thinks until it
// is told to move. (4294968 seconds is 2^32 + 704 milliseconds, which once wrapped round
// to a move in 0.7 s.)
TEST_F(WinBoardEngine, StLongerThanAnyGameWaitsForMoveNow) {
  const std::string fen = "8/5pk1/6p1/8/3R4/6P1/5PK1/2r5 w - - 0 40";
  for (const char* seconds : {"4294968", "39999999999"}) {
    engine.send("new");
    engine.send("force");
    engine.send("setboard " + fen);  // out of the book
    engine.send(std::string("st ") + seconds);
    engine.send("go");
    std::vector<std::string> seen;
    EXPECT_EQ(engine.waitFor("move ", 2000, &seen), "") << "st " << seconds << ": " << joined(seen);
    engine.send("?");
    Position game = positionFrom(fen);
    expectMove(game);
  }
}

// A setboard with a position no game can reach is dropped: the game goes on.
TEST_F(WinBoardEngine, ImpossibleSetboardKeepsTheGame) {
  engine.send("new");
  engine.send("force");
  Position game = positionFrom(START_FEN);
  userMove(game, "e2e4");
  engine.send("setboard 4k3/8/8/8/8/8/8/K3K3 w - - 0 1");
  engine.send("setboard 4k3/8/8/8/8/8/8/P3K3 w - - 0 1");
  engine.send("go");
  expectMove(game);
}

TEST_F(WinBoardEngine, QuitEndsTheProcessAtOnce) {
  engine.send("new");
  engine.send("e2e4");
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(SHORT_WAIT), 0);
}

// PyChess ends its engines with the termination signal, without "quit": the engine ends,
// under either protocol, idle or thinking, and a game it wrote before is whole in its
// file. (xboard, told "sigterm=0", sends no signal after "quit".)
TEST_F(WinBoardEngine, TerminationSignalEndsTheEngine) {
  engine.send("new");
  engine.send("force");
  for (const char* move : {"e2e4", "e7e5", "g1f3"}) engine.send(move);
  engine.send("result 1-0");
  engine.send("ping 1");
  ASSERT_NE(engine.waitFor("pong 1", SHORT_WAIT), "");
  engine.sendSignal(SIGTERM);
  EXPECT_EQ(engine.waitExit(SHORT_WAIT), 128 + SIGTERM);
  EXPECT_NE(engine.fileText(PGN_FILE_NAME).find("\n1. e4 e5 2. Nf3 1-0\n\n"), std::string::npos);

  EngineProcess thinking;
  thinking.send("xboard");
  thinking.send("protover 2");
  thinking.send("analyze");
  ASSERT_NE(thinking.waitFor("stat01", SEARCH_WAIT), "");
  thinking.sendSignal(SIGTERM);
  EXPECT_EQ(thinking.waitExit(SHORT_WAIT), 128 + SIGTERM);

  EngineProcess uci;
  uci.send("uci");
  ASSERT_NE(uci.waitFor("uciok", SHORT_WAIT), "");
  uci.sendSignal(SIGTERM);
  EXPECT_EQ(uci.waitExit(SHORT_WAIT), 128 + SIGTERM);
}

TEST_F(WinBoardEngine, UciSwitchesForGoodButUcinewgameDoesNot) {
  engine.send("ucinewgame");
  engine.send("ping 1");
  ASSERT_NE(engine.waitFor("pong 1", SHORT_WAIT), "");
  engine.send("uci");
  ASSERT_NE(engine.waitFor("uciok", SHORT_WAIT), "");
  engine.send("ping 2");
  engine.send("isready");
  EXPECT_EQ(engine.onlyLine(500), "readyok");
}

TEST_F(WinBoardEngine, BadInputIsDroppedAndPlayGoesOn) {
  engine.send("new");
  engine.send("e2e5");         // illegal
  engine.send("z9z9");         // garbled
  engine.send("e7e5");         // Black's move with White to move
  engine.send("level x y z");  // malformed numbers
  engine.send("time abc");
  engine.send("setboard nonsense");
  engine.send("undo");  // nothing to take back
  engine.send("remove");
  engine.send(std::string(9000, 'x') + " ping 8");  // one long line, read whole: no command
  engine.sendRaw(std::string("\x00\x01\x02 ping\n", 9));
  engine.send("name " + std::string(300, 'N'));
  engine.send("ping 3");
  std::vector<std::string> seen;
  ASSERT_NE(engine.waitFor("pong 3", SHORT_WAIT, &seen), "");
  EXPECT_EQ(seen.size(), 1u) << joined(seen);
  engine.send("e2e4");
  Position game = positionAfter("startpos", {"e2e4"});
  expectMove(game);
  engine.send("result 1-0");
  engine.send("ping 4");
  ASSERT_NE(engine.waitFor("pong 4", SHORT_WAIT), "");
  std::string pgn = engine.fileText(PGN_FILE_NAME);
  EXPECT_NE(pgn.find("[White \"" + std::string(67, 'N') + "\"]"), std::string::npos) << "names keep to 67 characters";
}

}  // namespace
