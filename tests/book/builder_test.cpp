// The book builder: which positions enter the book from games and from Polyglot books,
// pruning by search, writing and loading the file, and its errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "book/book_search.h"
#include "book/builder.h"
#include "book/polyglot.h"
#include "book_support.h"
#include "file_faults.h"

namespace {

// Runs the book builder from text to finished records and to the tool's exit status, with each
// test's files in a folder of its own. A test writes its input there, fills a BookBuildOptions and
// calls buildBookRecords, then checks the summary's counters and the records; the last test goes
// through the command line instead. Expected positions are given as move lists and looked up in a
// fresh book, so no test spells out a book key. Tests that don't search pass an empty BookSearch
// and set the prune depth to 0; the two settings belong together.
class BookBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    initTables();
    // mkdtemp writes the folder's real name over the X characters, so the pattern has to be a
    // writable array and not a string literal.
    char pattern[] = "/tmp/korvane-book-XXXXXX";
    char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    directory = made;
  }
  void TearDown() override {
    // The overload that takes an error code doesn't throw, so a failed removal can't end the test
    // run from TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  // The stream is a temporary that is closed at the end of its statement, so the bytes are in the
  // file before the path is returned. This lets a call to write stand directly in a list of
  // inputs.
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = directory + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The records as a map from the position's moves to its value.
  struct Expected {
    std::vector<std::string> moves;
    // Seen from the side that made the last move: positive after a move of White, negative after
    // one of Black. So 1.e4 stands as 2 and 1...e5 as -2.
    int value;
  };
  // Looking up only the expected positions would not notice extra ones, so the number of records
  // is compared first. Both checks together pin the whole book, provided that no position is
  // listed twice in expected.
  void expectBook(const std::vector<BookRecord>& records, const std::vector<Expected>& expected, const char* name) {
    EXPECT_EQ(records.size(), expected.size()) << name;
    BookPointer book = newBook();
    for (const BookRecord& r : records) bookInsert(*book, r.indexKey, r.lockKey, r.value);
    for (const Expected& e : expected) {
      std::string line;
      for (const std::string& m : e.moves) line += m + " ";
      EXPECT_EQ(bookLookup(*book, afterSan(e.moves)), e.value) << name << ": " << line;
    }
  }

  // The arguments are taken by value because argv needs writable characters that live until
  // runMakeBook returns. The program's name and the subcommand are put in front, so callers list
  // only what follows "makebook".
  int runTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"korvane", "makebook"});
    std::vector<char*> argv;
    // These pointers lead into the strings of arguments, so nothing may be added to that vector
    // after this loop.
    for (std::string& a : arguments) argv.push_back(a.data());
    return runMakeBook(static_cast<int>(argv.size()), argv.data(), BookSearch{});
  }

  // Set anew for each test, since the framework builds a fresh fixture every time; no test sees
  // the files of another.
  std::string directory;
};

// Four games: comments, a variation, a numeric annotation, move numbers glued to moves,
// a comment to the end of the line, and a game broken by an illegal king move.
const char* const SMALL_PGN = R"([Event "Test"]
[White "Alpha"]
[Black "Beta"]
[Result "1/2-1/2"]

1. e4 {the king's pawn} e5 (1... c5 2. Nf3) 2. Nf3 $1 Nc6 1/2-1/2

[White "Gamma"]
[Black "Delta"]
[Result "0-1"]

1.e4 e5 2.Bc4 Nf6 0-1

[White "Epsilon"]
[Black "Zeta"]
[Result "1/2-1/2"]

1. d4 d5 2. c4 ; a comment to the end of the line
2... e6 1/2-1/2

[White "Broken"]
[Black "Eta"]
[Result "1-0"]

1. e4 e5 2. Ke3 Nc6 1-0
)";

TEST_F(BookBuilder, GamesGiveExactlyTheExpectedPositionsAndValues) {
  std::string pgn = write("small.pgn", SMALL_PGN);
  struct Case {
    const char* name;
    // With minGames 2 only 1.e4 and 1...e5 remain, each played in three games including the broken
    // one. Every other move has a single game, so largestDepth falls from 4 to 2 although maxPly
    // is still 4.
    int maxPly, minGames, largestDepth;
    std::vector<Expected> expected;
  };
  // 1.e4: three games, 50% for White, the main move (+2); 1.d4: one game, a third of
  // the weight of 1.e4 (+1). 2.Bc4 lost its only game: badly scoring, so 2...Nf6 is
  // never reached. The broken game counts up to its illegal move.
  const Case cases[] = {
      {"every move counts",
       4,
       1,
       4,
       {{{"e4"}, 2},
        {{"d4"}, 1},
        {{"e4", "e5"}, -2},
        {{"e4", "e5", "Nf3"}, 2},
        {{"e4", "e5", "Nf3", "Nc6"}, -2},
        {{"d4", "d5"}, -2},
        {{"d4", "d5", "c4"}, 2},
        {{"d4", "d5", "c4", "e6"}, -2}}},
      {"three plies deep",
       3,
       1,
       3,
       {{{"e4"}, 2},
        {{"d4"}, 1},
        {{"e4", "e5"}, -2},
        {{"e4", "e5", "Nf3"}, 2},
        {{"d4", "d5"}, -2},
        {{"d4", "d5", "c4"}, 2}}},
      {"moves of one game are rare", 4, 2, 2, {{{"e4"}, 2}, {{"e4", "e5"}, -2}}},
  };
  for (const Case& c : cases) {
    BookBuildOptions options;
    options.inputs = {pgn};
    options.maxPly = c.maxPly;
    options.minGames = c.minGames;
    options.pruneDepth = 0;
    std::vector<BookRecord> records;
    BookBuildSummary summary;
    std::string error;
    // The capture has to start before the build, which prints its warning about the broken game
    // while it reads.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(buildBookRecords(options, BookSearch{}, records, summary, error)) << error;
    // The broken game is named by its number in the file, its players, the move and its ply.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "makebook: " + pgn + ": game 4 (Broken - Eta): cannot play 'Ke3' at ply 3; rest of the game skipped\n")
        << c.name;
    // A broken game is counted in both numbers: four read, one of them broken.
    EXPECT_EQ(summary.gamesRead, 4) << c.name;
    EXPECT_EQ(summary.gamesBroken, 1) << c.name;
    EXPECT_EQ(summary.largestDepth, c.largestDepth) << c.name;
    expectBook(records, c.expected, c.name);
  }
}

TEST_F(BookBuilder, TheShortSearchPrunesALineThatLosesTheQueen) {
  std::string games;
  // Three equal draws, so that the score and the number of games give no reason to drop a move.
  // Only the search can then tell that 3.Qxf7+ gives the queen away to the king.
  for (int i = 0; i < 3; ++i) games += "[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Qxf7+ Kxf7 1/2-1/2\n\n";
  BookBuildOptions options;
  options.inputs = {write("blunder.pgn", games)};
  options.maxPly = 6;
  std::vector<BookRecord> records;
  BookBuildSummary summary;
  std::string error;
  BookBuilderSearcher searcher;
  bool built = buildBookRecords(options, bookBuilderSearch(searcher), records, summary, error);
  // Closed before the result is asserted, because a failed ASSERT leaves the test at once and
  // would skip this call.
  closeBookBuilderSearcher(searcher);
  ASSERT_TRUE(built) << error;
  // The games have six plies and four positions stay, yet only one is counted as dropped: 3...Kxf7
  // can be reached only through the pruned move, so it is never weighed itself.
  EXPECT_EQ(summary.droppedBySearch, 1);
  expectBook(records, {{{"e4"}, 2}, {{"e4", "e5"}, -2}, {{"e4", "e5", "Qh5"}, 2}, {{"e4", "e5", "Qh5", "Nc6"}, -2}},
             "pruned after 3.Qxf7+");
}

// Lays the entries out as a Polyglot file has them: sorted by key, 16 bytes each, the highest byte
// of every field first. Tests may therefore list entries in any order. A weight of 100 becomes the
// bytes 00 64.
std::string polyglotBytes(std::vector<PolyglotEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const PolyglotEntry& a, const PolyglotEntry& b) { return a.key < b.key; });
  std::string bytes;
  for (const PolyglotEntry& e : entries) {
    // All four fields are widened to 64 bits so that one shifting loop serves them; sizes says how
    // many low bytes of each are written.
    uint64_t fields[4] = {e.key, e.move, e.weight, e.learn};
    int sizes[4] = {8, 2, 2, 4};
    for (int f = 0; f < 4; ++f)
      for (int i = sizes[f] - 1; i >= 0; --i) bytes.push_back(static_cast<char>(fields[f] >> (8 * i)));
  }
  return bytes;
}

// Cells count from a1 = 0 along the ranks, with the target in the low six bits and the origin in
// the next six. For e2 to e4 that is 12 and 28, giving 28 + 12 * 64 = 796.
uint16_t polyglotMove(const char* from, const char* to) {
  int f = (from[0] - 'a') + 8 * (from[1] - '1'), t = (to[0] - 'a') + 8 * (to[1] - '1');
  return static_cast<uint16_t>(t | (f << 6));
}

TEST_F(BookBuilder, APolyglotBookIsWalkedFromTheStartPosition) {
  uint64_t start = polyglotKey(positionFrom(START_FEN)), e4 = polyglotKey(afterSan({"e4"}));
  // A key that belongs to none of the positions the walk comes to. Its entry must count as read,
  // but neither as unplayable nor as rare.
  uint64_t elsewhere = 0x0123456789ABCDEFULL;
  std::string bin = write("small.bin", polyglotBytes({
                                           {start, polyglotMove("e2", "e4"), 100, 0},
                                           {start, polyglotMove("d2", "d4"), 60, 0},
                                           {start, polyglotMove("a2", "a3"), 2, 0},   // rare
                                           {start, polyglotMove("e2", "e5"), 50, 0},  // not playable
                                           {e4, polyglotMove("e7", "e5"), 50, 0},
                                           {elsewhere, polyglotMove("g1", "f3"), 9, 0},  // never reached
                                       }));
  BookBuildOptions options;
  options.inputs = {bin};
  options.pruneDepth = 0;
  std::vector<BookRecord> records;
  BookBuildSummary summary;
  std::string error;
  ASSERT_TRUE(buildBookRecords(options, BookSearch{}, records, summary, error)) << error;
  EXPECT_EQ(summary.entriesRead, 6);
  EXPECT_EQ(summary.unplayable, 1);
  EXPECT_EQ(summary.droppedRare, 1);
  // The weight of 60 beside 100 still earns 1.d4 the full 2, whereas one game against three gave
  // it only 1 in the test with PGN games.
  expectBook(records, {{{"e4"}, 2}, {{"d4"}, 2}, {{"e4", "e5"}, -2}}, "small Polyglot book");
}

TEST_F(BookBuilder, AWrittenBookLoadsToTheSameAnswers) {
  BookBuildOptions options;
  options.inputs = {write("small.pgn", SMALL_PGN)};
  options.minGames = 1;
  options.pruneDepth = 0;
  std::vector<BookRecord> records;
  BookBuildSummary summary;
  std::string error;
  ASSERT_TRUE(buildBookRecords(options, BookSearch{}, records, summary, error)) << error;
  std::string file = directory + "/small.obk";
  ASSERT_TRUE(writeBookFile(file, records, error)) << error;
  // The file is nothing but records: a header or padding would break this equality.
  EXPECT_EQ(std::filesystem::file_size(file), records.size() * BOOK_RECORD_SIZE);
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    EXPECT_EQ(entry.path().string().rfind(file + ".", 0), std::string::npos) << "left behind: " << entry.path();

  BookPointer built = newBook(), loaded = newBook();
  for (const BookRecord& r : records) bookInsert(*built, r.indexKey, r.lockKey, r.value);
  std::FILE* in = std::fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string problem;
  // EXPECT and not ASSERT, so that the file is closed below even when loading fails.
  EXPECT_TRUE(loadBookRecords(*loaded, in, problem)) << problem;
  std::fclose(in);
  EXPECT_EQ(loaded->entryCount, built->entryCount);
  for (const BookRecord& r : records)
    EXPECT_EQ(bookLookupKeys(*loaded, r.indexKey, r.lockKey), bookLookupKeys(*built, r.indexKey, r.lockKey));
  // The same book moves, position by position, along the lines of the games.
  for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
           {}, {"e4"}, {"e4", "e5"}, {"e4", "e5", "Nf3"}, {"d4"}, {"d4", "d5"}, {"d4", "d5", "c4"}}) {
    Position p = afterSan(line);
    Move a[MAX_BOOK_MOVES], b[MAX_BOOK_MOVES];
    int va[MAX_BOOK_MOVES], vb[MAX_BOOK_MOVES];
    int na = collectBookMoves(*built, nullptr, p, nullptr, a, va),
        nb = collectBookMoves(*loaded, nullptr, p, nullptr, b, vb);
    // The loop below reads both arrays up to na, and entries past the returned count were never
    // set, so unequal counts must end the test here.
    ASSERT_EQ(na, nb);
    // Each of these lines goes on in one of the games. Without this check two empty answers would
    // pass as equal.
    EXPECT_GT(na, 0);
    for (int i = 0; i < na; ++i) {
      EXPECT_EQ(a[i], b[i]);
      EXPECT_EQ(va[i], vb[i]);
    }
  }
}

TEST_F(BookBuilder, BadInputFailsInOneLineAndLeavesTheOldFile) {
  // Stands for a book from an earlier run; every failure below must leave exactly these bytes.
  std::string output = write("good.obk", "keep me!!!");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  // Both games fail on their first move, so not one position can be counted from them.
  std::string broken = write("broken.pgn", "[White \"X\"]\n\n1. e5 e4 *\n1. Qh5 *\n");
  // The short Polyglot file has 7 bytes, less than one entry of 16. The noise has 160, exactly ten
  // entries, so its length alone gives no ground to refuse it.
  const Case cases[] = {
      {"missing file", {"-o", output, directory + "/none.pgn"}},
      {"damaged Polyglot book", {"-o", output, write("short.bin", std::string(7, '\x5A'))}},
      {"Polyglot book of noise", {"-o", output, write("noise.bin", std::string(160, '\x5A'))}},
      {"only broken games", {"--min-games", "1", "-o", output, broken}},
      {"empty PGN", {"-o", output, write("empty.pgn", "")}},
      {"no output named", {broken}},
      {"a bad number", {"--depth", "ten", "-o", output, broken}},
      {"a depth reaching the ply limit", {"--depth", "70", "-o", output, broken}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(runTool(c.arguments), 0) << c.name;
    std::ifstream in(output, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "keep me!!!") << c.name;
  }
  // A good book that cannot be written whole: the disk fills up after 50 bytes, or the
  // folder may not be written to. The old file stays, and the tool says why in one line.
  std::string ok = write("ok.pgn", SMALL_PGN);
  // These options keep all eight positions of the small games. At 10 bytes a record that makes the
  // 80 bytes named in the message below, and the disk fills up after the fifth record.
  std::vector<std::string> good = {"--prune-depth", "0", "--min-games", "1", "-o", output, ok};
  std::string message;
  {
    // Both objects act only inside this block, so the text is copied to message before it ends.
    file_faults::ErrorOutput errors;
    file_faults::DiskFullAfter full(50);
    EXPECT_EQ(runTool(good), 1);
    message = errors.text();
  }
  // The tool's warning about the broken game, then its one line about the write.
  message = message.substr(message.find('\n') + 1);
  // The message must name the file with .tmp added: the new book is written beside the old one,
  // which is why a write that stops halfway leaves the old one whole.
  EXPECT_EQ(message.rfind("makebook: cannot write " + output + ".tmp", 0), 0u) << message;
  EXPECT_NE(message.find("only 50 of 80 bytes written"), std::string::npos) << message;
  EXPECT_EQ(file_faults::lineCount(message), 1) << message;
  EXPECT_EQ(file_faults::readFile(output), "keep me!!!");
  testing::internal::CaptureStderr();
  int status = file_faults::inReadOnlyFolder(directory, [&] { return runTool(good); });
  message = testing::internal::GetCapturedStderr();
  // If there is no line break, find returns npos and adding 1 wraps to 0, so the whole text is
  // kept.
  message = message.substr(message.find('\n') + 1);
  EXPECT_EQ(file_faults::lineCount(message), 1) << message;
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
  EXPECT_EQ(file_faults::readFile(output), "keep me!!!");
  // The owner needs full rights again: the folder is listed next, written to by the last run and
  // removed in TearDown.
  std::filesystem::permissions(directory, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    EXPECT_EQ(entry.path().string().rfind(output + ".", 0), std::string::npos) << "left behind: " << entry.path();

  // The same arguments now succeed, which shows that the two failures above came from the disk and
  // the folder and not from the input.
  EXPECT_EQ(runTool(good), 0);
  EXPECT_EQ(std::filesystem::file_size(output), 8u * BOOK_RECORD_SIZE);
}

}  // namespace
