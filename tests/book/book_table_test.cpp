// The book table: reading record files, the value rules, removal from bucket chains,
// the choice among book moves and forgetting the line of a lost game.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "book_support.h"
#include "file_faults.h"
#include "movegen/generate.h"
#include "platform/random.h"
#include "search/repetition.h"

namespace {

// A book record before encoding. Tests that need colliding buckets fill in the keys by hand; the
// others take them from a position through recordOf.
struct Record {
  uint32_t indexKey, lockKey;
  int value;
};

Record recordOf(const Position& position, int value) { return {bookIndexKey(position), bookLockKey(position), value}; }

// The buffer gets its full size first, and record i is encoded at offset i * BOOK_RECORD_SIZE, so
// file order equals vector order. The loading tests depend on that order.
std::vector<uint8_t> bytesOf(const std::vector<Record>& records) {
  std::vector<uint8_t> bytes(records.size() * BOOK_RECORD_SIZE);
  for (size_t i = 0; i < records.size(); ++i)
    encodeBookRecord(records[i].indexKey, records[i].lockKey, records[i].value, &bytes[i * BOOK_RECORD_SIZE]);
  return bytes;
}

// Loads the records, followed by extra raw bytes, through a real file; the reason of a
// refusal goes to problem.
bool loadRecords(BookTable& book, const std::vector<Record>& records, const std::vector<uint8_t>& tail,
                 std::string& problem) {
  std::vector<uint8_t> bytes = bytesOf(records);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return false;
  // An empty vector may return a null data pointer, so nothing is written for it and the loader
  // meets a file of zero bytes.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The stream stands at its end after the write. Without the rewind the loader would start there
  // and find no records.
  std::rewind(file);
  bool loaded = loadBookRecords(book, file, problem);
  std::fclose(file);
  return loaded;
}
// For tests in which loading is mere preparation: a refusal fails the test at once and prints the
// loader's reason.
void loadRecords(BookTable& book, const std::vector<Record>& records) {
  std::string problem;
  EXPECT_TRUE(loadRecords(book, records, {}, problem)) << problem;
}

TEST(BookFile, RecordsAreReadInOrderAndCountersCountUp) {
  BookPointer book = newBook();
  Position overwritten = afterSan({"e4"}), counter = afterSan({"d4"}), plain = afterSan({"c4"}),
           fresh = afterSan({"Nf3"});
  // Seven records name four positions. The counter goes from 150 to 151 on its second record,
  // while the plain 2 is below the counter range and ignores the 101 that follows it.
  loadRecords(*book, {recordOf(overwritten, 2), recordOf(overwritten, -1), recordOf(counter, 150),
                      recordOf(counter, 101), recordOf(plain, 2), recordOf(plain, 101), recordOf(fresh, 101)});
  EXPECT_EQ(bookLookup(*book, overwritten), -1) << "the later record wins";
  EXPECT_EQ(bookLookup(*book, counter), 151) << "101 counts a counter up";
  EXPECT_EQ(bookLookup(*book, plain), 2) << "101 leaves a plain value alone";
  EXPECT_EQ(bookLookup(*book, fresh), 101) << "101 for a new position stores 101";
  // Entries count positions, not records: a repeated key updates its entry instead of adding one.
  EXPECT_EQ(book->entryCount, 4);
}

// A truncated or damaged file is refused whole: not one of its records enters the table,
// and what the table held stays.
TEST(BookFile, TruncatedAndDamagedFilesAreRefusedWhole) {
  // The three positions play different parts: kept is in the table before the load, good is a
  // valid first record, and other carries the bad value. If good were found afterwards, records
  // would have been inserted before the whole file was checked.
  Position kept = afterSan({"e4"}), good = afterSan({"d4"}), other = afterSan({"c4"});
  // 200000 bytes are a whole number of 10-byte records, so this tail passes the length check and
  // has to be refused for its values.
  std::vector<uint8_t> noise(200000);
  seedRandom(4242);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(nextRandom() & 0xFF);
  struct Case {
    const char* name;
    int value;                  // the value of the second record
    std::vector<uint8_t> tail;  // raw bytes after the two records
    const char* reason;
  };
  // Two records make 20 bytes, so a tail of 7 gives 27 and a tail of 1 gives 21. The length is
  // reported before any value: the second case has a valid -1 and fails on its size alone.
  const Case cases[] = {
      {"the last record cut short", 2, std::vector<uint8_t>(7, 1), "truncated: 27 bytes"},
      {"one byte too many", -1, {0}, "truncated: 21 bytes"},
      {"a value above the book's", 3, {}, "damaged: record 2 has the value 3"},
      {"a value below the book's", -3, {}, "damaged: record 2 has the value -3"},
      {"a value just below the counters", 100, {}, "damaged: record 2 has the value 100"},
      {"the empty marker", BOOK_EMPTY, {}, "damaged: record 2 has the value -30000"},
      {"random bytes", 1, noise, "damaged: record"},
  };
  for (const Case& c : cases) {
    BookPointer book = newBook();
    insertPosition(*book, kept, 2);
    std::string problem;
    EXPECT_FALSE(loadRecords(*book, {recordOf(good, 1), recordOf(other, c.value)}, c.tail, problem)) << c.name;
    // rfind with start 0 can match at the beginning only, so this is a prefix test. The random
    // case needs it, since its record number and value are not spelled out.
    EXPECT_EQ(problem.rfind(c.reason, 0), 0u) << c.name << ": " << problem;
    EXPECT_EQ(book->entryCount, 1) << c.name;
    EXPECT_EQ(bookLookup(*book, good), BOOK_EMPTY) << c.name;
    EXPECT_EQ(bookLookup(*book, kept), 2) << c.name;
  }
  // Every value a book stores is taken.
  for (int value : {-2, -1, 0, 1, 2, BOOK_INCREMENT, 32767}) {
    BookPointer book = newBook();
    std::string problem;
    EXPECT_TRUE(loadRecords(*book, {recordOf(good, value)}, {}, problem)) << value << ": " << problem;
    EXPECT_EQ(bookLookup(*book, good), value);
  }
}

// The engine's own book: a refused file is named on the error output in one line, and
// the engine goes without a book.
TEST(BookFile, TheEngineSaysWhyItPlaysWithoutARefusedBook) {
  initTables();
  file_faults::ScratchFolder folder;
  std::vector<uint8_t> bytes = bytesOf({recordOf(afterSan({"e4"}), 2), recordOf(afterSan({"d4"}), 1)});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
    const char* message;
  };
  // Cutting 3 of the 20 bytes leaves 17.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3), damaged = bytes;
  // Offset 6 in a record is the low byte of its value, so byte 16 turns the second record's 1 into
  // 7 while the high byte stays 0.
  damaged[BOOK_RECORD_SIZE + 6] = 7;
  const Case cases[] = {
      {"good", bytes, true, ""},
      {"truncated", cut, false, "truncated: 17 bytes is not a whole number of 10-byte records; playing without it"},
      {"damaged", damaged, false, "damaged: record 2 has the value 7; playing without it"},
  };
  // openingBook is a global that loadBook fills. The test sets it aside, clears it before each
  // load so that a leftover cannot pass for a result, and puts it back at the end.
  BookTable* saved = openingBook;
  for (const Case& c : cases) {
    openingBook = nullptr;
    std::string name = folder.file(std::string(c.name) + ".obk");
    file_faults::writeFile(name, std::string(c.bytes.begin(), c.bytes.end()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadBook(name.c_str()), c.loads) << c.name;
    std::string message = testing::internal::GetCapturedStderr();
    if (c.loads) {
      EXPECT_EQ(message, "") << c.name;
      ASSERT_NE(openingBook, nullptr) << c.name;
      EXPECT_EQ(openingBook->entryCount, 2) << c.name;
    } else {
      EXPECT_EQ(message, "book " + name + " " + c.message + "\n") << c.name;
      EXPECT_EQ(openingBook, nullptr) << c.name;
    }
    // The test owns what loadBook created. After a refusal the pointer is null and the delete does
    // nothing.
    delete openingBook;
  }
  // The shipped book passes, quietly, whole.
  openingBook = nullptr;
  std::string shipped = std::filesystem::path(KORVANE_DATA_DIR).parent_path().parent_path().append("data/TestBook.obk");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(loadBook(shipped.c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(openingBook, nullptr);
  // Equality means that each record of the shipped file made an entry of its own: no key occurs
  // twice and none was dropped for lack of room.
  EXPECT_EQ(openingBook->entryCount, static_cast<int>(std::filesystem::file_size(shipped) / BOOK_RECORD_SIZE));
  delete openingBook;
  openingBook = saved;
  EXPECT_FALSE(loadBook(folder.file("absent.obk").c_str()));
}

TEST(BookFile, TheFileFormatIsLittleEndianLockHighValueLow) {
  uint8_t bytes[BOOK_RECORD_SIZE];
  encodeBookRecord(0x12345678u, 0x9ABCDEF0u, -2, bytes);
  // The lock key comes first, low byte leading: F0 DE BC 9A. Then follow the high half of the
  // index key, 34 12, the value -2 as FE FF, and the low half of the index key, 78 56. The index
  // key is therefore split around the value.
  const uint8_t expected[BOOK_RECORD_SIZE] = {0xF0, 0xDE, 0xBC, 0x9A, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56};
  for (int i = 0; i < BOOK_RECORD_SIZE; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(BookFile, BadFilesGiveNoBookMovesThatAreIllegal) {
  Position start = positionFrom(START_FEN);
  LegalMoveList legal;
  listLegalMoves(start, legal, false);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // Random keys with values a book stores, so that the file is read.
  std::vector<uint8_t> noise(200000);
  seedRandom(4242);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(nextRandom() & 0xFF);
  for (size_t at = 0; at < noise.size(); at += BOOK_RECORD_SIZE) {
    // The remainder minus 2 lies between -2 and 2. Byte 7 then repeats the sign, so -2 is stored
    // as FE FF and 1 as 01 00; a random high byte would get the file refused.
    noise[at + 6] = static_cast<uint8_t>(nextRandom() % 5 - 2);
    noise[at + 7] = noise[at + 6] & 0x80 ? 0xFF : 0;
  }
  const Case cases[] = {{"empty", {}}, {"shorter than one record", {1, 2, 3}}, {"random records", noise}};
  for (const Case& c : cases) {
    BookPointer book = newBook();
    std::string problem;
    loadRecords(*book, {}, c.bytes, problem);
    // Integer division gives the bound: three bytes allow 0 entries, the noise at most 20000. The
    // load's own result is not checked, because this test is about the moves offered afterwards.
    EXPECT_LE(book->entryCount, static_cast<int>(c.bytes.size() / BOOK_RECORD_SIZE)) << c.name;
    Move moves[MAX_BOOK_MOVES];
    int values[MAX_BOOK_MOVES];
    int n = collectBookMoves(*book, nullptr, start, nullptr, moves, values);
    for (int i = 0; i < n; ++i) {
      bool isLegal = false;
      // A random key may match a real position by chance, so the test does not demand zero moves;
      // it demands that each move offered is found in the legal list.
      for (int j = 0; j < legal.count; ++j) isLegal |= sameMove(legal.moves[j], moves[i]);
      EXPECT_TRUE(isLegal) << c.name;
    }
  }
}

TEST(BookFile, RecordsBeyondThePoolAreDroppedAndTheRestStays) {
  BookPointer book = newBook();
  // Every record lands in one of 1024 buckets, so the chains soon need the whole pool.
  const int total = BOOK_POOL + 5000;
  std::vector<Record> records;
  records.reserve(total);
  // The low ten bits choose the bucket and the part from bit 17 up tells apart the records that
  // share it: record 1025 gets bucket 1 and high part 2. The lock key is the record number times
  // an odd constant, wrapping at 32 bits, so no two are equal.
  for (int i = 0; i < total; ++i)
    records.push_back({static_cast<uint32_t>((i % 1024) | (static_cast<uint32_t>(i / 1024 + 1) << 17)),
                       static_cast<uint32_t>(i * 2654435761u), 1});
  loadRecords(*book, records);
  EXPECT_EQ(book->overflowUsed, BOOK_POOL);
  EXPECT_EQ(book->entryCount, BOOK_POOL + 1024);
  // Chains fill in file order, so the first record is certain to be kept and the last one certain
  // to be dropped.
  EXPECT_EQ(bookLookupKeys(*book, records[0].indexKey, records[0].lockKey), 1);
  EXPECT_EQ(bookLookupKeys(*book, records[total - 1].indexKey, records[total - 1].lockKey), BOOK_EMPTY);
}

TEST(BookKeys, CastlingRightsAndEnPassantDoNotChangeTheKey) {
  BookPointer book = newBook();
  Position withRights = positionFrom("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1");
  // Same pieces and side to move as above, without the castling rights. Inserting one position and
  // looking up the other shows that they share an entry; the en-passant pair below works the same
  // way.
  Position without = positionFrom("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1");
  insertPosition(*book, withRights, 2);
  EXPECT_EQ(bookLookup(*book, without), 2);
  Position other = positionFrom("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1");
  EXPECT_EQ(bookLookup(*book, other), BOOK_EMPTY) << "the side to move is part of the key";
  Position ep = positionFrom("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
  Position noEp = positionFrom("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
  insertPosition(*book, ep, -1);
  EXPECT_EQ(bookLookup(*book, noEp), -1);
}

TEST(BookRemove, TakesAPositionOutOfAnyPlaceInItsChain) {
  Position target = afterSan({"e4", "e5"});
  uint32_t bucket = bookIndexKey(target) & BOOK_BUCKET_MASK;
  // Two other positions in the same bucket, told apart by their high key bits.
  const Record first = {bucket | (1u << 17), 111u, 1}, second = {bucket | (2u << 17), 222u, -1};
  struct Case {
    const char* name;
    int targetAt;  // place of the target in the chain: 0 head, 1 middle, 2 end
  };
  for (Case c : {Case{"head", 0}, Case{"middle", 1}, Case{"end", 2}}) {
    BookPointer book = newBook();
    std::vector<Record> chain = {first, second};
    // The target is inserted at its place among the two neighbours, and loading in that order
    // builds the chain. Each removal must leave both neighbours reachable, which fails if a link
    // is lost.
    chain.insert(chain.begin() + c.targetAt, recordOf(target, 2));
    loadRecords(*book, chain);
    ASSERT_EQ(bookLookup(*book, target), 2) << c.name;
    bookRemove(*book, target);
    EXPECT_EQ(bookLookup(*book, target), BOOK_EMPTY) << c.name;
    EXPECT_EQ(bookLookupKeys(*book, first.indexKey, first.lockKey), 1) << c.name;
    EXPECT_EQ(bookLookupKeys(*book, second.indexKey, second.lockKey), -1) << c.name;
    EXPECT_EQ(book->entryCount, 2) << c.name;
    bookRemove(*book, target);  // a second removal finds nothing and changes nothing
    EXPECT_EQ(book->entryCount, 2) << c.name;
  }
  // A target that is alone in its bucket has no successor to take its place, so the bucket itself
  // must become empty again.
  BookPointer alone = newBook();
  insertPosition(*alone, target, 2);
  bookRemove(*alone, target);
  EXPECT_EQ(bookLookup(*alone, target), BOOK_EMPTY);
  EXPECT_EQ(alone->entryCount, 0);
}

// Adapts the seeded generator to the callback that chooseBookEntry draws from. The context pointer
// is unused, hence the nullptr at the calls, and seeding first makes each test repeatable.
int fixedDraw(void*) { return nextRandom(); }

TEST(BookChoice, AValueOfTwoIsPreferredSevenTimesInEight) {
  // With +2 and 0 for White: a first +2 stands; otherwise a second draw, and a 0 from
  // that draw gets a third: 1/2 + 1/2 * (1/2 + 1/2 * 1/2) = 7/8.
  struct Case {
    int values[2];
    int preferred;
  };
  // Both orders are tried, so a preference for the first or the last index cannot pass as a
  // preference for the value 2.
  for (Case c : {Case{{2, 0}, 0}, Case{{0, 2}, 1}}) {
    seedRandom(20261215);
    const int trials = 80000;
    int hits = 0;
    for (int t = 0; t < trials; ++t) hits += chooseBookEntry(c.values, 2, WHITE, fixedDraw, nullptr) == c.preferred;
    // With 80000 trials the standard deviation is about 0.0012, so the tolerance of 0.01 is wide
    // for chance yet far too narrow for 3/4, the share that a single redraw would give.
    EXPECT_NEAR(static_cast<double>(hits) / trials, 7.0 / 8.0, 0.01) << c.values[0] << " " << c.values[1];
  }
}

TEST(BookChoice, OnlyValuesGoodForTheSideToMoveCount) {
  seedRandom(7);
  // Values are from White's view. White may take those of 0 and above, at indices 0, 2 and 3;
  // Black those of 0 and below, at indices 1 and 2.
  const int values[] = {2, -1, 0, 1};
  for (int t = 0; t < 2000; ++t) {
    int white = chooseBookEntry(values, 4, WHITE, fixedDraw, nullptr),
        black = chooseBookEntry(values, 4, BLACK, fixedDraw, nullptr);
    EXPECT_TRUE(white == 0 || white == 2 || white == 3) << white;
    EXPECT_TRUE(black == 1 || black == 2) << black;
  }
  const int bad[] = {-2, -1};
  // With no acceptable value the result is -1, so callers must test it before using it as an
  // index.
  EXPECT_EQ(chooseBookEntry(bad, 2, WHITE, fixedDraw, nullptr), -1);
}

// A drawn book move (value 0) is good enough for either side: when it is all there is,
// it is played, and beside a winning move it keeps its chance.
TEST(BookChoice, DrawnMovesCountForBothSides) {
  struct Case {
    const char* name;
    int side;
    std::vector<int> values;
    std::vector<int> choices;  // every index that must come up, and nothing else
  };
  const Case cases[] = {
      {"Black with only drawn moves good for it", BLACK, {2, 0, 1, 0}, {1, 3}},
      {"Black with a drawn and a winning move", BLACK, {0, 1, -1}, {0, 2}},
      {"White with only a drawn move good for it", WHITE, {-1, 0, -2}, {1}},
  };
  seedRandom(11);
  for (const Case& c : cases) {
    std::vector<int> seen(c.values.size(), 0);
    for (int t = 0; t < 400; ++t) {
      int choice = chooseBookEntry(c.values.data(), static_cast<int>(c.values.size()), c.side, fixedDraw, nullptr);
      // This has to be a fatal assertion: a choice of -1 would otherwise index outside seen on the
      // next step.
      ASSERT_TRUE(std::find(c.choices.begin(), c.choices.end(), choice) != c.choices.end()) << c.name << ": " << choice;
      ++seen[choice];
    }
    for (int index : c.choices) EXPECT_GT(seen[index], 0) << c.name << ": index " << index << " never chosen";
  }
}

TEST(BookMoves, OnlyLegalMovesIntoUnrepeatedPositionsAreOffered) {
  // The bishop is pinned: positions after its moves are in the book all the same.
  BookPointer book = newBook();
  // The bishop on e2 stands between its king on e1 and the rook on e7, so moving it off the file
  // would expose the king.
  Position pinned = positionFrom("4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1");
  MoveList list;
  Position work = pinned;
  // The generator also yields the pinned bishop's moves, and the positions after them go into the
  // book with a value good for White. Just the legality test in collectBookMoves can then keep
  // them out.
  generateMoves(list, work, WHITE);
  forEachGenerated(list, [&](Move m) {
    Position next = pinned;
    playLegalMove(next, m, QUEEN);
    insertPosition(*book, next, 1);
  });
  Move moves[MAX_BOOK_MOVES];
  int values[MAX_BOOK_MOVES];
  int n = collectBookMoves(*book, nullptr, pinned, nullptr, moves, values);
  LegalMoveList legal;
  listLegalMoves(pinned, legal, false);
  EXPECT_EQ(n, legal.count);
  for (int i = 0; i < n; ++i) EXPECT_EQ(pinned.board[moveFrom(moves[i])], WHITE_KING) << "only king moves are legal";

  // After 1.Nf3 Nf6 2.Ng1 the knight's return would repeat the start position.
  BookPointer shuffle = newBook();
  Position game = positionFrom(START_FEN);
  // Indexed by the position's ply: the loop stores each key before its move is played, and the
  // final position is added after the loop. A skipped ply would leave a zero where the repetition
  // test expects a key.
  uint32_t history[REPETITION_ROOM] = {};
  for (const char* san : {"Nf3", "Nf6", "Ng1"}) {
    history[game.ply] = repetitionKey(game);
    int promotion;
    playLegalMove(game, findSanMove(game, san, promotion), QUEEN);
  }
  history[game.ply] = repetitionKey(game);
  // The start position gets 0, which is good enough for Black, so its value cannot be why Ng8 is
  // missing. What remains is e5 with -2.
  insertPosition(*shuffle, positionFrom(START_FEN), 0);
  Position e5 = afterSan({"Nf3", "Nf6", "Ng1", "e5"});
  insertPosition(*shuffle, e5, -2);
  n = collectBookMoves(*shuffle, nullptr, game, history, moves, values);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(values[0], -2);
}

TEST(BookMoves, APositionWithMoreBookMovesThanRoomKeepsTheFirstSixty) {
  BookPointer book = newBook();
  Position queens = positionFrom("7k/8/8/3Q4/8/1Q3Q2/8/4K3 w - - 0 1");
  LegalMoveList legal;
  listLegalMoves(queens, legal, false);
  // Precondition of the test: without more legal moves than room, the limit would never be
  // reached.
  ASSERT_GT(legal.count, MAX_BOOK_MOVES);
  for (int i = 0; i < legal.count; ++i) {
    Position next = queens;
    playLegalMove(next, legal.moves[i], QUEEN);
    insertPosition(*book, next, 1);
  }
  // One element more than the limit. The last one holds a marker that must survive the call.
  Move moves[MAX_BOOK_MOVES + 1];
  int values[MAX_BOOK_MOVES + 1];
  moves[MAX_BOOK_MOVES] = 12345;
  EXPECT_EQ(collectBookMoves(*book, nullptr, queens, nullptr, moves, values), MAX_BOOK_MOVES);
  EXPECT_EQ(moves[MAX_BOOK_MOVES], 12345) << "nothing is written past the room";
}

// learnFromLoss walks the positions of the game; here the game is a list of moves.
std::vector<Position> positionsOf(const std::vector<std::string>& moves) {
  // The result has one position more than there are moves: index 0 is the start and index i the
  // position after i half-moves.
  std::vector<Position> positions{positionFrom(START_FEN)};
  for (const std::string& san : moves) {
    Position next = positions.back();
    // The move first: an argument list may read promotion before findSanMove sets it.
    int promotion = QUEEN;
    Move move = findSanMove(next, san.c_str(), promotion);
    playLegalMove(next, move, promotion);
    positions.push_back(next);
  }
  return positions;
}

TEST(LearnFromLoss, ForgetsTheLosersBookMovesBackToItsLastAlternative) {
  const std::vector<std::string> e4 = {"e4"}, e4e5 = {"e4", "e5"}, nf3 = {"e4", "e5", "Nf3"},
                                 nc6 = {"e4", "e5", "Nf3", "Nc6"}, bc4 = {"e4", "e5", "Bc4"}, d4 = {"d4"};
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> book;  // every position with value 1 (White) or -1
    std::vector<std::string> game;               // lost by White
    std::vector<std::vector<std::string>> forgotten;
    bool alternativeLeft;
  };
  // The walk goes back through White's moves. In the first case 2.Nf3 is forgotten and 2.Bc4
  // remains, so it stops. In the second no other second move exists, so 1.e4 goes as well and 1.d4
  // ends the search. In the last, 2.Qh5 was never in the book, 1.e4 is forgotten, and with no
  // alternative left the result is false.
  const Case cases[] = {
      {"lost out of book; White had 2.Bc4 as well",
       {e4, e4e5, nf3, nc6, bc4},
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6", "Ba4", "Nf6"},
       {nf3},
       true},
      {"no other second move: the first move goes too, 1.d4 stays",
       {e4, e4e5, nf3, nc6, d4},
       {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"},
       {nf3, e4},
       true},
      {"the game ended right after the loser's book move", {e4, e4e5, nf3, bc4}, {"e4", "e5", "Nf3"}, {nf3}, true},
      {"nothing left anywhere", {e4, e4e5}, {"e4", "e5", "Qh5", "Ke7"}, {e4}, false},
  };
  for (const Case& c : cases) {
    BookPointer book = newBook();
    // A line of odd length ends with White's move and gets 1, one of even length ends with Black's
    // and gets -1, so each position is a good choice for the side that moved into it.
    for (const auto& line : c.book) insertPosition(*book, afterSan(line), line.size() % 2 == 1 ? 1 : -1);
    std::vector<Position> positions = positionsOf(c.game);
    BookMemory memory;
    // The side passed is the winner: BLACK means that White lost and White's moves are to be
    // forgotten.
    bool left = learnFromLoss(*book, memory, BLACK, positions.data(), static_cast<int>(positions.size()), nullptr);
    EXPECT_EQ(left, c.alternativeLeft) << c.name;
    for (const auto& line : c.book) {
      bool gone = false;
      for (const auto& f : c.forgotten) gone |= f == line;
      // Forgetting is recorded in the BookMemory while the table is left as it was, so one table
      // can serve several players with different memories.
      EXPECT_EQ(bookForgets(memory, afterSan(line)), gone) << c.name << ": " << line.back();
      EXPECT_NE(bookLookup(*book, afterSan(line)), BOOK_EMPTY) << c.name << ": the shared table keeps every position";
    }
  }
  BookPointer book = newBook();
  insertPosition(*book, afterSan(e4), 1);
  std::vector<Position> positions = positionsOf({"e4", "e5"});
  BookMemory memory;
  // The 3 stands for a draw where the winning side is otherwise passed. Two moves give the three
  // positions handed over, and the empty memory confirms that the book move e4 was not touched.
  EXPECT_FALSE(learnFromLoss(*book, memory, 3, positions.data(), 3, nullptr)) << "a draw forgets nothing";
  EXPECT_EQ(memory.count, 0);
}

}  // namespace
