// The opening book in the real engine: the shipped book beside the executable, OwnBook,
// the ply limit, damaged book files, and a lost WinBoard game that makes the engine
// forget its book line. A book file in the engine's working directory wins over the one
// beside the executable, so each test can bring its own.

#include <gtest/gtest.h>

#include <fstream>

#include "book/book.h"
#include "engine_process.h"
#include "platform/random.h"
#include "protocol_support.h"

namespace {

constexpr int SHORT_WAIT = 10000;
constexpr int SEARCH_WAIT = 30000;
// The answer to "uci" measures the engine's speed first: under ThreadSanitizer on a busy
// machine that alone can take over ten seconds.
constexpr int IDENTIFICATION_WAIT = 60000;

// Writes a book of (moves from the start position, value) records into directory.
using BookLines = std::vector<std::pair<std::vector<std::string>, int>>;
std::function<void(const std::string&)> bookFile(const BookLines& lines) {
  return [lines](const std::string& directory) {
    std::ofstream out(directory + "/TestBook.obk", std::ios::binary);
    for (const auto& [moves, value] : lines) {
      Position p = positionAfter("startpos", moves);
      uint8_t bytes[BOOK_RECORD_SIZE];
      encodeBookRecord(computeIndexKey(p), computeLockKey(p), value, bytes);
      out.write(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    }
  };
}
std::function<void(const std::string&)> rawBookFile(const std::string& bytes) {
  return
      [bytes](const std::string& directory) { std::ofstream(directory + "/TestBook.obk", std::ios::binary) << bytes; };
}

// A book move is reported at depth 0 without a node searched.
bool answeredFromBook(const std::vector<std::string>& lines) { return countPrefix(lines, "info depth 0 ") == 1; }

struct UciSession {
  explicit UciSession(const std::function<void(const std::string&)>& prepare = nullptr) : engine({}, prepare) {
    engine.send("uci");
    EXPECT_NE(engine.waitFor("uciok", IDENTIFICATION_WAIT), "");
  }
  ~UciSession() { EXPECT_EQ(engine.errors().find("Sanitizer"), std::string::npos) << engine.errors(); }
  std::vector<std::string> go(const std::string& position, const std::string& limits) {
    engine.send(position);
    engine.send("go " + limits);
    lines.clear();
    return wordsOf(engine.waitFor("bestmove", SEARCH_WAIT, &lines));
  }
  EngineProcess engine;
  std::vector<std::string> lines;
};

TEST(UciEngineBook, TheShippedBookAnswersAtOnceUntilOwnBookIsOff) {
  UciSession uci;
  std::vector<std::string> best = uci.go("position startpos", "wtime 60000 btime 60000");
  ASSERT_GE(best.size(), 2u) << joined(uci.engine.transcript);
  EXPECT_TRUE(answeredFromBook(uci.lines)) << joined(uci.lines);
  EXPECT_TRUE(playText(*std::make_unique<Position>(positionFrom(START_FEN)), best[1])) << best[1];

  uci.engine.send("setoption name OwnBook value false");
  uci.go("position startpos", "depth 3");
  EXPECT_FALSE(answeredFromBook(uci.lines)) << joined(uci.lines);
  uci.engine.send("setoption name OwnBook value true");
  uci.go("position startpos moves e2e4", "wtime 60000 btime 60000");
  EXPECT_TRUE(answeredFromBook(uci.lines)) << joined(uci.lines);
  // Analysis never uses the book.
  uci.engine.send("position startpos");
  uci.engine.send("go infinite");
  std::vector<std::string> analysis;
  uci.engine.waitFor("info depth 5", SEARCH_WAIT, &analysis);
  uci.engine.send("stop");
  uci.engine.waitFor("bestmove", SEARCH_WAIT, &analysis);
  EXPECT_FALSE(answeredFromBook(analysis)) << joined(analysis);
}

TEST(UciEngineBook, TheBookIsAskedOnlyBeforePlySeventy) {
  // Knights out and back: the start position again every four plies. The game's ply is
  // 1 at the start, so after k moves it is k + 1.
  std::string shuffle;
  for (int i = 0; i < 17; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  UciSession uci(bookFile({{{"g1f3", "g8f6", "a2a3"}, 2}, {{"h2h3"}, 2}, {{"g1f3", "a7a6"}, -2}}));
  struct Case {
    const char* name;
    std::string moves;
    const char* bookMove;  // nullptr: the engine searches
  };
  const Case cases[] = {
      {"ply 67", shuffle.substr(0, shuffle.size() - 20) + " g1f3 g8f6", "a2a3"},
      {"ply 69", shuffle, "h2h3"},
      {"ply 70", shuffle + " g1f3", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> best = uci.go("position startpos moves" + c.moves, "wtime 60000 btime 60000");
    ASSERT_GE(best.size(), 2u) << c.name;
    EXPECT_EQ(answeredFromBook(uci.lines), c.bookMove != nullptr) << c.name << "\n" << joined(uci.lines);
    if (c.bookMove != nullptr) {
      EXPECT_EQ(best[1], c.bookMove) << c.name;
    }
  }
}

TEST(UciEngineBook, DamagedBookFilesLeaveAnEngineThatPlays) {
  std::string noise(100000, '\0'), huge;
  seedRandom(99);
  for (char& b : noise) b = static_cast<char>(nextRandom() & 0xFF);
  // More positions than the table holds, and the start position's children among them.
  for (int i = 0; i < BOOK_BUCKETS + BOOK_POOL + 1000; ++i) {
    uint8_t bytes[BOOK_RECORD_SIZE];
    encodeBookRecord(static_cast<uint32_t>(i) * 2654435761u, static_cast<uint32_t>(i), 1, bytes);
    huge.append(reinterpret_cast<const char*>(bytes), sizeof(bytes));
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {{"empty", ""},
                        {"cut mid-record", std::string(15, '\x11')},
                        {"random bytes", noise},
                        {"larger than the pool", huge}};
  for (const Case& c : cases) {
    UciSession uci(rawBookFile(c.bytes));
    for (const char* moves : {"", " moves e2e4 e7e5 g1f3"}) {
      std::vector<std::string> best = uci.go(std::string("position startpos") + moves, "depth 2");
      ASSERT_GE(best.size(), 2u) << c.name << joined(uci.engine.transcript);
      Position p = positionAfter("startpos", wordsOf(std::string(moves).substr(moves[0] ? 7 : 0)));
      EXPECT_TRUE(playText(p, best[1])) << c.name << ": " << best[1];
    }
  }
}

// A WinBoard game: the engine plays Black from its book, then out of it, and loses.
class WinBoardEngineLostGames : public ::testing::Test {
 protected:
  WinBoardEngineLostGames()
      : engine({}, bookFile({{{"e2e4", "e7e5"}, -2},
                             {{"e2e4", "e7e5", "g1f3", "b8c6"}, -2},
                             {{"e2e4", "e7e5", "g1f3", "g8f6"}, -2}})) {}
  void SetUp() override {
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_NE(engine.waitFor("feature done=1", SHORT_WAIT), "");
  }
  void TearDown() override { EXPECT_EQ(engine.errors().find("Sanitizer"), std::string::npos) << engine.errors(); }

  // Sends the user's move and returns the engine's answer; fromBook tells whether its
  // thinking line was the book's (depth 0).
  std::string answer(Position& game, const std::string& move, bool& fromBook) {
    EXPECT_TRUE(playText(game, move)) << move;
    engine.send(move);
    std::vector<std::string> seen;
    std::string line = engine.waitFor("move ", SEARCH_WAIT, &seen);
    EXPECT_NE(line, "") << joined(engine.transcript);
    fromBook = countPrefix(seen, "0 ") == 1;
    std::string text = line.size() > 5 ? line.substr(5) : "";
    EXPECT_TRUE(playText(game, text)) << line;
    return wordsOf(text).empty() ? "" : wordsOf(text)[0];
  }

  // A new game: 1.e4, 2.Nf3, 3.Bc4; returns the engine's three answers and whether each
  // came from the book.
  std::vector<std::pair<std::string, bool>> playAndLose() {
    engine.send("new");
    engine.send("post");
    engine.send("sd 2");
    Position game = positionFrom(START_FEN);
    std::vector<std::pair<std::string, bool>> answers;
    for (const char* move : {"e2e4", "g1f3", "f1c4"}) {
      bool fromBook = false;
      std::string reply = answer(game, move, fromBook);
      answers.push_back({reply, fromBook});
      if (reply.empty()) break;
    }
    engine.send("result 1-0 {White wins}");
    return answers;
  }

  EngineProcess engine;
};

TEST_F(WinBoardEngineLostGames, TheEngineForgetsItsLastBookChoiceAndThenTheWholeLine) {
  auto first = playAndLose();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], std::make_pair(std::string("e7e5"), true));
  ASSERT_TRUE(first[1].second) << "the second answer comes from the book";
  ASSERT_TRUE(first[1].first == "b8c6" || first[1].first == "g8f6") << first[1].first;
  EXPECT_FALSE(first[2].second) << "the third move is searched";

  // The knight move that lost is forgotten; the other one is now the only book move.
  auto second = playAndLose();
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0], std::make_pair(std::string("e7e5"), true));
  EXPECT_TRUE(second[1].second);
  EXPECT_NE(second[1].first, first[1].first);

  // With no knight move left at move 2, 1...e5 goes as well: the engine now searches.
  auto third = playAndLose();
  ASSERT_FALSE(third.empty());
  EXPECT_FALSE(third[0].second) << joined(engine.transcript);
}

}  // namespace
