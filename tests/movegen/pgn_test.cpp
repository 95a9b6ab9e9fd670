// Games in PGN: what the reader makes of the ways people and databases write games, of
// text meant to break it, and of the games the writer writes; the writer's export format,
// which Debian's pgn-extract must read.

#include "movegen/pgn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/pgn_reader.h"
#include "support.h"

namespace {

// Only the three "keep" switches are changed. The other options, such as the bound on half-moves,
// stay at their defaults until a test sets them.
PgnReadOptions everything() {
  PgnReadOptions options;
  options.comments = options.nags = options.variations = true;
  return options;
}

// One reader moves through the text, and readPgnGame returns false when no further game is found.
// The same PgnGame is filled again on each call, so nothing of the previous game may linger in it.
// The splitting test would notice: its second game has no White tag, although the first has one.
std::vector<PgnGame> readAll(const std::string& text, const PgnReadOptions& options = PgnReadOptions{}) {
  // Every test here reads its games through this helper before it asks for positions, so preparing
  // the tables here serves them all.
  initTables();
  // The reader keeps a pointer to the text and an offset, here the start, so the text has to
  // outlive the loop.
  PgnReader reader{&text, 0};
  std::vector<PgnGame> games;
  PgnGame game;
  while (readPgnGame(reader, options, game)) games.push_back(game);
  return games;
}

// The SAN comes from the nodes, not from the input, so tests see the reader's own spelling: "0-0"
// appears as O-O, "e4!?" as e4, and "Qxf7+" as Qxf7# when the move is mate.
std::string mainLineSan(const PgnGame& game) {
  std::string line;
  // Node 0 is the start position and has no move, so it adds nothing to the line.
  for (int node : pgnMainLine(game))
    if (node != 0) line += (line.empty() ? "" : " ") + game.nodes[static_cast<size_t>(node)].san;
  return line;
}

// The tree as text, node by node: what two readings of a game must agree on.
std::string treeOf(const PgnGame& game) {
  // The root's commentAfter holds the comment that stands before the first move.
  std::string out = "{" + game.nodes[0].commentAfter + "}";
  for (size_t i = 1; i < game.nodes.size(); ++i) {
    const PgnNode& node = game.nodes[i];
    out += '\n';
    // The parent's index fixes the shape of the tree, so a variation hung on the wrong move
    // changes the text. Tags and the result are left out and need checks of their own.
    out += std::to_string(node.parent) + " " + node.san + " " + std::to_string(node.promotion);
    out += " {" + node.commentBefore + "} {" + node.commentAfter + "}";
    for (int nag : node.nags) {
      out += " $";
      out += std::to_string(nag);
    }
  }
  return out;
}

TEST(PgnReader, ReadsTheWaysGamesAreWritten) {
  struct Case {
    const char* name;
    const char* text;
    const char* moves;  // the main line in SAN
    int result;
    const char* problem;
  };
  // An illegal move ends the main line but not the reading of the game: "1. e4 e5 2. Ke3 Nc6 1-0"
  // keeps e4 e5 and still takes the result 1-0. With two Result tags and a closing '*', the later
  // tag's 0-1 counts. Unclosed comments and variations swallow the rest of the text without a
  // problem being reported.
  const Case cases[] = {
      {"tags, comments, a variation, annotations",
       "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 {best} e5 (1... c5) 2. Nf3 $1 1-0", "e4 e5 Nf3", RESULT_WHITE_WINS,
       ""},
      {"move numbers glued to their moves", "1.e4 e5 2.Nf3 Nc6 3.Bb5 3...a6 *", "e4 e5 Nf3 Nc6 Bb5 a6",
       RESULT_IN_PROGRESS, ""},
      {"castling with zeros", "[FEN \"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1\"]\n1. 0-0 0-0-0 *", "O-O O-O-O",
       RESULT_IN_PROGRESS, ""},
      {"check marks and suffixes", "1. e4!? e5?! 2. Qh5 Nc6!! 3. Bc4 Nf6?? 4. Qxf7+ 1-0", "e4 e5 Qh5 Nc6 Bc4 Nf6 Qxf7#",
       RESULT_WHITE_WINS, ""},
      {"escape lines and comments to the end of the line",
       "% a note\n1. e4 ; ( { ) all passed over\ne5\n%2. d4\n2. Nf3 *", "e4 e5 Nf3", RESULT_IN_PROGRESS, ""},
      {"a game without tags or result", "1. d4 d5 2. c4", "d4 d5 c4", RESULT_IN_PROGRESS, ""},
      {"the result tag when the game ends in '*'", "[Result \"*\"]\n[Result \"0-1\"]\n\n1. f3 e5 *", "f3 e5",
       RESULT_BLACK_WINS, ""},
      {"an under-promotion", "[FEN \"8/4P3/8/8/8/8/k7/4K3 w - - 0 1\"]\n1. e8=N *", "e8=N", RESULT_IN_PROGRESS, ""},
      {"an illegal move ends the main line", "1. e4 e5 2. Ke3 Nc6 1-0", "e4 e5", RESULT_WHITE_WINS,
       "move 2. Ke3 is not a legal move there"},
      {"Black's illegal move", "1. e4 Ke7 2. Nf3 *", "e4", RESULT_IN_PROGRESS,
       "move 1... Ke7 is not a legal move there"},
      {"a stray parenthesis", "1. e4 ) e5 *", "e4", RESULT_IN_PROGRESS, "move 1... ) is not a legal move there"},
      {"a stray brace", "1. e4 e5 } 2. Nf3 *", "e4 e5", RESULT_IN_PROGRESS, "move 2. } is not a legal move there"},
      {"an unclosed comment runs to the end", "1. e4 {no end e5 2. Nf3 *", "e4", RESULT_IN_PROGRESS, ""},
      {"an unclosed variation runs to the end", "1. e4 (1. d4 d5 2. c4 *", "e4", RESULT_IN_PROGRESS, ""},
      {"a move too long to be one", "1. e4!!!!!!!!!!!!!!!!!!!!!! e5 *", "", RESULT_IN_PROGRESS,
       "move 1. e4!!!!!!!!!!!!!! is not a legal move there"},
      {"a FEN tag that is no position", "[FEN \"garbage\"]\n\n1. e4 *", "", RESULT_IN_PROGRESS,
       "the FEN tag is not a legal position: garbage"},
      {"an empty FEN tag is none", "[FEN \"\"]\n\n1. e4 *", "e4", RESULT_IN_PROGRESS, ""},
  };
  for (const Case& c : cases) {
    std::vector<PgnGame> games = readAll(c.text);
    // ASSERT leaves the test when the count is wrong, so games[0] below cannot index an empty
    // vector.
    ASSERT_EQ(games.size(), 1u) << c.name;
    const PgnGame& game = games[0];
    EXPECT_EQ(mainLineSan(game), c.moves) << c.name;
    EXPECT_EQ(game.result, c.result) << c.name;
    EXPECT_EQ(game.problem, c.problem) << c.name;
    // The same main line whatever the tree keeps besides it.
    std::vector<PgnGame> kept = readAll(c.text, everything());
    ASSERT_EQ(kept.size(), 1u) << c.name;
    EXPECT_EQ(mainLineSan(kept[0]), c.moves) << c.name;
  }
}

// The third game has no result of its own: the White tag of the fourth ends it, and it counts as
// in progress. The comment at the top belongs to the first game and does not make a game by
// itself.
TEST(PgnReader, SplitsATextIntoItsGames) {
  // Games end at their result or at the next game's tags; a game without tags is a game.
  const std::string text =
      "{a comment before the first game}\n[White \"A\"]\n\n1. e4 e5 1-0\n1. d4 d5 0-1\n\n[White \"B\"]\n[FEN "
      "\"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 2. e4\n[White \"C\"]\n1. c4 1/2-1/2\n   \n";
  std::vector<PgnGame> games = readAll(text);
  ASSERT_EQ(games.size(), 4u);
  const char* moves[4] = {"e4 e5", "d4 d5", "Kd7 e4", "c4"};
  const int results[4] = {RESULT_WHITE_WINS, RESULT_BLACK_WINS, RESULT_IN_PROGRESS, RESULT_DRAW};
  const char* white[4] = {"A", nullptr, "B", "C"};
  for (int i = 0; i < 4; ++i) {
    const PgnGame& game = games[static_cast<size_t>(i)];
    EXPECT_EQ(mainLineSan(game), moves[i]) << i;
    EXPECT_EQ(game.result, results[i]) << i;
    const std::string* tag = pgnTag(game, "White");
    // A missing tag becomes "(none)" on both sides, because a std::string must not be built from a
    // null pointer. The std::string on the right also makes this a comparison of text instead of
    // addresses.
    EXPECT_EQ(tag != nullptr ? tag->c_str() : "(none)", std::string(white[i] != nullptr ? white[i] : "(none)")) << i;
    // Each game's own text reads to the same game.
    std::vector<PgnGame> alone = readAll(text.substr(game.begin, game.end - game.begin));
    ASSERT_EQ(alone.size(), 1u) << i;
    EXPECT_EQ(mainLineSan(alone[0]), moves[i]) << i;
  }
  EXPECT_EQ(games[2].startFen, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  EXPECT_TRUE(readAll(" \n% only an escape line\n{and a comment}\n").empty());
}

TEST(PgnReader, TakesChess960CastlingFromTheRooksOfItsFen) {
  std::vector<PgnGame> games = readAll(
      "[Variant \"Chess960\"]\n[SetUp \"1\"]\n[FEN \"bqrkrnnb/pppppppp/8/8/8/8/PPPPPPPP/BQRKRNNB w EClc - 0 1\"]\n\n"
      "1. Nh3 Nh6 2. Ng3 Ng6 3. O-O O-O-O *");
  ASSERT_EQ(games.size(), 1u);
  EXPECT_TRUE(games[0].chess960);
  EXPECT_EQ(games[0].problem, "");
  EXPECT_EQ(mainLineSan(games[0]), "Nh3 Nh6 Ng3 Ng6 O-O O-O-O");
  // White's king on d1 castles short with the rook on e1: the king lands on g1, the rook
  // on f1. Black's king on d8 castles long with the rook on c8: the king lands on c8, the
  // rook on d8.
  char fen[100];
  // Without variations the last node is also the end of the main line. The written FEN stops after
  // the en-passant field, so the expected string has no move counters.
  writeFen(pgnPositionAt(games[0], static_cast<int>(games[0].nodes.size()) - 1), fen);
  EXPECT_STREQ(fen, "bqkrr2b/pppppppp/6nn/8/8/6NN/PPPPPPPP/BQR2RKB w - -");
  EXPECT_FALSE(readAll("[Variant \"crazyhouse\"]\n\n1. e4 *")[0].chess960);
}

TEST(PgnReader, KeepsCommentsNagsAndVariationsWhenAsked) {
  const std::string text =
      "[Event \"E\"]\n{intro} 1. e4! {best\n   by test} e5 (1... c5 {Sicilian} 2. Nf3 (2. c3) d6) ( {or} 1... e6 $2) "
      "2. Nf3 $14 {a} {b} Nc6 *";
  std::vector<PgnGame> games = readAll(text, everything());
  ASSERT_EQ(games.size(), 1u);
  const PgnGame& game = games[0];
  // A variation replaces the move before it, so its first move hangs on that move's parent: c5 and
  // e6 both have parent 1 (e4), as e5 has. Inside the variation, c3 shares parent 3 with Nf3, and
  // d6 goes on from Nf3 at node 4. The "!" is stored as $1, the line break in a comment becomes
  // one space, and {a} {b} are joined to "a b". {or} precedes its move, so it is a commentBefore.
  EXPECT_EQ(treeOf(game),
            "{intro}\n"
            "0 e4 0 {} {best by test} $1\n"
            "1 e5 0 {} {}\n"
            "1 c5 0 {} {Sicilian}\n"
            "3 Nf3 0 {} {}\n"
            "3 c3 0 {} {}\n"
            "4 d6 0 {} {}\n"
            "1 e6 0 {or} {} $2\n"
            "2 Nf3 0 {} {a b} $14\n"
            "8 Nc6 0 {} {}");
  EXPECT_EQ(game.problem, "");
  char fen[100];
  // Node 6 lies in the variation, and its position follows the parents 6, 4, 3, 1: e4 c5 Nf3 d6.
  // The main line's e5 must not appear on the board.
  writeFen(pgnPositionAt(game, 6), fen);
  EXPECT_STREQ(fen, "rnbqkbnr/pp2pppp/3p4/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -") << "after 2... d6";
  // Dropped, none of it is kept, and the main line is the same.
  std::vector<PgnGame> plain = readAll(text);
  ASSERT_EQ(plain.size(), 1u);
  // Without the variations the numbering closes up, so Nf3 is node 3 here instead of 8. The $1
  // that came from "!" is dropped as well.
  EXPECT_EQ(treeOf(plain[0]), "{}\n0 e4 0 {} {}\n1 e5 0 {} {}\n2 Nf3 0 {} {}\n3 Nc6 0 {} {}");
}

TEST(PgnReader, SurvivesTextMeantToBreakIt) {
  // These fields are std::string, unlike the const char* of the first table, so that a NUL byte
  // inside the text or the problem survives and is compared.
  struct Case {
    const char* name;
    std::string text;
    std::string moves;
    std::string problem;
  };
  // Seventy levels exceed the bound of 64. All of them are closed again, so the reader has to pair
  // the parentheses even where it drops the moves to find e5 on the main line.
  std::string deep = "1. e4 ";
  for (int i = 0; i < 70; ++i) deep += "(1. d4 ";
  for (int i = 0; i < 70; ++i) deep += ") ";
  deep += "e5 *";
  // longGame has 40 * 4 = 160 half-moves and firstHundred 25 * 4 = 100, exactly the bound set
  // below. The knights go out and back, so every repetition is legal.
  std::string longGame, firstHundred;
  for (int i = 0; i < 40; ++i) longGame += "Nf3 Nf6 Ng1 Ng8 ";
  for (int i = 0; i < 25; ++i) firstHundred += i == 0 ? "Nf3 Nf6 Ng1 Ng8" : " Nf3 Nf6 Ng1 Ng8";
  // The length is judged even after an illegal move has ended the main line, and its message is
  // the one reported: in the second long game Ke3 is illegal, yet the problem names the 100
  // half-moves. The NUL case passes the length 12 explicitly, since a plain literal would stop at
  // the NUL, and sizeof - 1 drops only the closing terminator of the expected message.
  const Case cases[] = {
      {"variations nested beyond the bound", deep, "e4 e5", "a variation after move 1. d4 is nested deeper than 64"},
      {"a hundred thousand parentheses never closed", "1. e4 " + std::string(100000, '(') + " e5 *", "e4", ""},
      {"a tag inside a variation", "1. e4 (1. d4 [Event \"x\"] d5) e5 *", "e4 e5",
       "move 1... [ is not a legal move there"},
      {"an illegal move in a variation keeps the main line", "1. e4 e5 (1... c5 2. Qxf7 d6) 2. Nf3 *", "e4 e5 Nf3",
       "move 2. Qxf7 is not a legal move there"},
      {"a game longer than the bound keeps its first moves", longGame + "*", firstHundred,
       "the game is longer than 100 half-moves"},
      {"too long, whatever its later moves", "1. e4 e5 2. Ke3 " + longGame + "*", "e4 e5",
       "the game is longer than 100 half-moves"},
      {"a tag value that never closes", "[Event \"open\n\n1. e4 e5 *", "", ""},
      {"a NUL byte", std::string("1. e4 \0 e5 *", 12), "e4",
       std::string("move 1... \0 is not a legal move there", sizeof("move 1... \0 is not a legal move there") - 1)},
  };
  PgnReadOptions options = everything();
  options.maxPlies = 100;
  for (const Case& c : cases) {
    std::vector<PgnGame> games = readAll(c.text, options);
    ASSERT_EQ(games.size(), 1u) << c.name;
    EXPECT_EQ(mainLineSan(games[0]), c.moves) << c.name;
    EXPECT_EQ(games[0].problem, c.problem) << c.name;
    // The bound holds for the whole tree, variations included; the extra one is the root.
    EXPECT_LE(games[0].nodes.size(), options.maxPlies + 1) << c.name;
  }
}

// Games read with everything kept, written, and read back give the same tree, and the
// writer then writes the same text again; the text keeps the export format's line length,
// and pgn-extract reads every game without a complaint.
TEST(PgnWriter, WritesGamesThatReadBackAsTheyWere) {
  // longLine has 120 half-moves, which the default bound must allow, and longComment is 384
  // characters, so both force the writer to break lines.
  std::string longLine, longComment;
  for (int i = 0; i < 30; ++i) longLine += "Nf3 Nf6 Ng1 Ng8 ";
  for (int i = 0; i < 12; ++i) longComment += "a comment too long for one line ";
  const std::string texts[] = {
      "[Event \"E\"]\n[Site \"S\"]\n[Date \"2027.01.02\"]\n[Round \"1\"]\n[White \"W \\\"the\\\" one\"]\n[Black "
      "\"B\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n\n{intro} 1. e4 $1 {best} e5 (1... c5 {Sicilian} 2. Nf3 (2. c3) d6) "
      "2. Nf3 $14 Nc6 3. Bb5 {[%eval 0.35]} a6 1-0",
      "[White \"Engine lines\"]\n\n1. d4 (1. e4 e5 2. Nf3 (2. Bc4 Nf6) Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 "
      "7. Bb3 d6 8. c3 O-O 9. h3) 1... d5 2. c4 {" +
          longComment +
          "} e6 (2... c6 3. Nf3 Nf6 4. Nc3 dxc4 5. a4 Bf5 6. e3 e6 7. Bxc4 Bb4 8. O-O O-O 9. Qe2) 3. Nc3 *",
      "[FEN \"4k3/1P6/8/8/8/8/6p1/4K3 b - - 0 1\"]\n[SetUp \"1\"]\n\n1... g1=N 2. b8=R+ Kd7 3. Rb7+ $2 1/2-1/2",
      "1. " + longLine + "*",
  };
  // mkdtemp replaces the X's in place, so this must be a writable array; afterwards it holds the
  // real folder name.
  char folder[] = "/tmp/korvane-pgn-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string all;
  for (const std::string& text : texts) {
    std::vector<PgnGame> games = readAll(text, everything());
    ASSERT_EQ(games.size(), 1u) << text;
    // A game the reader had cut short could still survive the round trip, so the source text must
    // read without a problem first.
    ASSERT_EQ(games[0].problem, "") << text;
    std::string written = writePgnGame(games[0]);
    std::vector<PgnGame> again = readAll(written, everything());
    ASSERT_EQ(again.size(), 1u) << written;
    EXPECT_EQ(treeOf(again[0]), treeOf(games[0])) << written;
    EXPECT_EQ(again[0].result, games[0].result) << written;
    // Tags are not part of treeOf; comparing the written text shows that they survive the second
    // reading too.
    EXPECT_EQ(writePgnGame(again[0]), written);
    size_t lineStart = 0;
    // The loop runs one step past the last character so that a final line without a newline is
    // measured as well. The newline itself is not counted in the 79.
    for (size_t at = 0; at <= written.size(); ++at) {
      if (at < written.size() && written[at] != '\n') continue;
      EXPECT_LE(at - lineStart, 79u) << written.substr(lineStart, at - lineStart);
      lineStart = at + 1;
    }
    all += written;
  }
  std::string path = std::string(folder) + "/games.pgn";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before pgn-extract opens it. The 4 below is the number of texts.
  std::ofstream(path) << all;
  expectPgnExtractReads(path, 4);
  std::filesystem::remove_all(folder);
}

TEST(PgnWriter, PutsTheSevenTagsFirstAndNumbersMovesAfterComments) {
  std::vector<PgnGame> games =
      readAll("[ECO \"B20\"]\n[White \"W\"]\n[Result \"0-1\"]\n\n1. e4 c5 {the Sicilian} 2. Nf3 (2. c3) 2... d6 0-1",
              everything());
  ASSERT_EQ(games.size(), 1u);
  // Missing tags of the seven are filled with question marks, and ECO, though first in the input,
  // follows them. Black's move gets its number again after the variation, as 2... d6, while c5
  // directly after e4 needs none. An empty line closes the game, which keeps games apart when they
  // are joined in one file.
  EXPECT_EQ(writePgnGame(games[0]),
            "[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n[White \"W\"]\n[Black \"?\"]\n"
            "[Result \"0-1\"]\n[ECO \"B20\"]\n\n1. e4 c5 {the Sicilian} 2. Nf3 (2. c3) 2... d6 0-1\n\n");
}

}  // namespace
