/*
 * Checks the endgame solver's outcome tables and the packed bit files made from them. One group of
 * tests solves KPvK once and then reads the shared list of solved endgames: known values, solving
 * order, colour reversal, the verifier, and a byte-for-byte comparison with the shipped file. The
 * cache test empties that list and points the solver at a temporary folder, so it has to restore
 * both settings at its end. The remaining tests need no solved endgame: they unpack a small array
 * by hand, compare table sizes with the loader's, and provoke failing writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "retrograde/bitbase_files.h"
#include "retrograde/retrograde.h"
#include "support.h"

namespace {

// Lets the checks compare words, so that a mismatch prints "win" against "draw" and not two bare
// numbers.
const char* outcomeName(Outcome o) {
  switch (o) {
    case OUTCOME_WIN: return "win";
    case OUTCOME_LOSS: return "loss";
    case OUTCOME_DRAW: return "draw";
    default: return "other";
  }
}

struct Known {
  const char* fen;
  Outcome expected;  // for the side to move
  const char* why;
};

// Positions whose value is plain from the rules or from endgame theory.
const Known KNOWN[] = {
    {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", OUTCOME_DRAW, "stalemate"},
    {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", OUTCOME_LOSS, "checkmate"},
    {"Rk6/8/8/8/8/8/8/7K b - - 0 1", OUTCOME_DRAW, "the lone rook is taken"},
    {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", OUTCOME_WIN, "king and rook mate"},
    {"8/8/8/3k4/8/8/8/R3K3 b - - 0 1", OUTCOME_LOSS, "king and rook mate, defender to move"},
    {"8/8/8/8/8/8/8/KB5k w - - 0 1", OUTCOME_DRAW, "a bishop cannot mate"},
    {"k7/8/8/P7/8/8/8/K7 w - - 0 1", OUTCOME_DRAW, "rook pawn, defender in the corner"},
    {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", OUTCOME_WIN, "king on the sixth in front of its pawn"},
    {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", OUTCOME_LOSS, "king on the sixth in front of its pawn"},
    {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", OUTCOME_DRAW, "stalemate in front of the pawn"},
    {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", OUTCOME_WIN, "Kf6 and the pawn queens"},
    {"8/8/8/8/8/5k2/4p3/7K w - - 0 1", OUTCOME_LOSS, "Black's pawn queens with its king's help"},
};

// Solving runs once for the whole group, and the tests share the result. They must therefore leave
// the solved tables unchanged.
class Solver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initTables();
    ASSERT_NE(solveEndgame("KPvK"), nullptr);
  }
};

// The last entry has a black pawn, so the lookup must also turn colours round to find its value in
// the KPvK table.
TEST_F(Solver, KnownPositionsHaveTheirValues) {
  for (const Known& k : KNOWN) {
    Position position = positionFrom(k.fen);
    EXPECT_STREQ(outcomeName(lookupOutcome(position)), outcomeName(k.expected)) << k.fen << ": " << k.why;
  }
}

// A pawn that promotes leaves KPvK for one of the four piece endgames, whose values must be known
// by then. That is why KPvK has to be the last name in the list.
TEST_F(Solver, SubEndgamesOfKpkAreSolvedFirst) {
  std::vector<std::string> names;
  for (const Endgame* e : solvedEndgames()) names.push_back(e->name);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "KPvK");
  for (const char* needed : {"KQvK", "KRvK", "KBvK", "KNvK"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
}

TEST_F(Solver, ColourReversedPositionsReadTheSameTable) {
  // The same position with colours and board turned round.
  Position white = positionFrom("8/8/8/3k4/8/2K5/2P5/8 w - - 0 1");
  // Ranks are turned round and files kept: the pawn goes from c2 to c7, its king from c3 to c6,
  // the other king from d5 to d4. The side to move changes as well, so the pawn's side is on move
  // in both positions.
  Position black = positionFrom("8/2p5/2k5/8/3K4/8/8/8 b - - 0 1");
  EXPECT_EQ(lookupOutcome(white), lookupOutcome(black));
  // The same pair with the defender to move, which reads the other half of the values.
  Position white2 = positionFrom("8/8/8/3k4/8/2K5/2P5/8 b - - 0 1");
  Position black2 = positionFrom("8/2p5/2k5/8/3K4/8/8/8 w - - 0 1");
  EXPECT_EQ(lookupOutcome(white2), lookupOutcome(black2));
}

TEST_F(Solver, VerifierPassesTheSolvedTablesAndCatchesAChangedValue) {
  for (const Endgame* e : solvedEndgames()) EXPECT_EQ(verifyEndgame(*e), 0) << e->name;
  // One changed value in a copy: the verifier compares the copy with what the moves say.
  const Endgame* kpk = solvedEndgames().back();
  // A full copy, because the other tests of this group still read the solved table.
  Endgame damaged = *kpk;
  size_t changed = 0;
  while (damaged.outcome[changed] != OUTCOME_WIN) ++changed;
  // The first won position now claims a draw although one of its moves still wins.
  damaged.outcome[changed] = OUTCOME_DRAW;
  testing::internal::CaptureStderr();
  // Exactly one mismatch is expected: the changed entry counts, the positions that lead to it do
  // not.
  EXPECT_EQ(verifyEndgame(damaged), 1);
  testing::internal::GetCapturedStderr();
}

// The shipped file is exactly what the solver produces today.
TEST_F(Solver, ShippedKpkFileIsRegeneratedBitForBit) {
  // Runs the whole path from solved outcomes to file bytes. The block size is picked by
  // packBitbase, so a different choice there changes the file even when every bit is the same.
  std::vector<uint8_t> bits = buildBitArray(TABLE_KPK);
  int32_t blockSize;
  std::vector<uint8_t> packed = packBitbase(bits, blockSize);
  std::filesystem::path shipped = std::filesystem::path(KORVANE_BINARY).parent_path() / "KPK.egb";
  std::ifstream in(shipped, std::ios::binary);
  ASSERT_TRUE(in.good()) << shipped;
  // Stream buffer iterators take the raw bytes; formatted reading would skip those that look like
  // white space.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(file == packed) << "data/KPK.egb differs from the solver's output; regenerate it";
}

// A cached endgame is read back as solved; a damaged cache file is solved again and
// replaced. King and queen against king is used: an endgame that leads into no other.
TEST(SolverCache, CachedEndgamesAreReadBackAndDamagedOnesSolvedAgain) {
  initTables();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvane-solver-cache";
  // Clears what an interrupted earlier run may have left, since an old cache file would make the
  // first solve report fromCache.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setSolverCache(dir.string());
  // Emptying the solved list first makes solveEndgame go back to the cache folder or solve anew,
  // instead of returning the endgame it already holds.
  auto solveAfresh = [] {
    clearSolvedEndgames();
    return solveEndgame("KQvK");
  };
  const Endgame* first = solveAfresh();
  EXPECT_FALSE(first->fromCache);
  // Copied before the next solveAfresh clears the list that the first result came from.
  std::vector<uint8_t> solved = first->outcome;
  ASSERT_TRUE(std::filesystem::exists(dir / "KQvK.outcomes"));
  const Endgame* second = solveAfresh();
  EXPECT_TRUE(second->fromCache);
  EXPECT_TRUE(second->outcome == solved);

  // Cut short: not trusted, solved again and written whole.
  std::filesystem::resize_file(dir / "KQvK.outcomes", 1000);
  const Endgame* third = solveAfresh();
  EXPECT_FALSE(third->fromCache);
  EXPECT_TRUE(third->outcome == solved);
  // The cache file holds one byte per position, so its length equals the number of outcomes.
  EXPECT_EQ(std::filesystem::file_size(dir / "KQvK.outcomes"), solved.size());

  // The cache folder and the solved list outlive this test, so both are reset before the folder is
  // deleted.
  setSolverCache("");
  clearSolvedEndgames();
  std::filesystem::remove_all(dir);
}

TEST(BitbaseWriting, PackedFileHoldsEveryBlockAndChoosesTheSmallestSize) {
  std::vector<uint8_t> bits(4096, 0);
  // The cast keeps the low byte, so 1024 to 1039 become 0 to 15. They start on a multiple of 1024
  // and fit into a single block of 16 or more.
  for (size_t i = 1024; i < 1040; ++i) bits[i] = static_cast<uint8_t>(i);
  int32_t blockSize;
  std::vector<uint8_t> packed = packBitbase(bits, blockSize);
  ASSERT_GE(packed.size(), 12u);
  // Reads a 32-bit header field, lowest byte first.
  auto at32 = [&](size_t k) {
    return static_cast<int32_t>(packed[k] | packed[k + 1] << 8 | packed[k + 2] << 16 | packed[k + 3] << 24);
  };
  EXPECT_EQ(at32(0), 4096);
  EXPECT_EQ(at32(8), blockSize);
  int32_t blocks = 4096 / blockSize, stored = at32(4);
  // The layout is a header of 12 bytes, a two-byte number for each block, then the distinct
  // blocks. Blocks of 64 would take 12 + 2 * 64 + 2 * 64 = 268 bytes, against 12 + 2 * 256 + 2 *
  // 16 = 556 for blocks of 16.
  EXPECT_EQ(packed.size(), 12u + 2u * blocks + static_cast<size_t>(stored) * blockSize);
  // Unpack and compare.
  for (size_t i = 0; i < bits.size(); ++i) {
    size_t block = i / blockSize;
    // The number says which stored block to read, so all the zero blocks can share one copy.
    int k = packed[12 + 2 * block] | packed[13 + 2 * block] << 8;
    ASSERT_EQ(packed[12 + 2 * blocks + k * blockSize + i % blockSize], bits[i]) << i;
  }
  // Sixteen distinct bytes amid zeros: blocks of 16 store two blocks, far less than the array.
  EXPECT_LT(packed.size(), 12u + 2u * 256 + 2 * 16 + 1);
}

// The solver writes each file with the size the engine's loader insists on.
TEST(BitbaseWriting, EveryTableHasTheSizeTheLoaderExpects) {
  for (int t = 0; t < TABLE_COUNT; ++t) {
    const BitbaseTableInfo& info = bitbaseTableInfo(static_cast<BitbaseTable>(t));
    EXPECT_STREQ(info.fileName, BITBASE_FILES[t].fileName);
    // The solver counts bits and the loader counts bytes, hence the factor of 8.
    EXPECT_EQ(info.bits, int64_t{8} * BITBASE_FILES[t].size) << info.fileName;
  }
}

TEST(BitbaseWriting, FailedWriteLeavesTheOldFileAndSaysWhyOnOneLine) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvane-retrograde-write";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "KPK.egb");  // a folder where the file should go
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writeFileSafely(dir.string(), "KPK.egb", std::vector<uint8_t>(10, 1)));
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::is_directory(dir / "KPK.egb"));
  // Nothing may remain beside the blocking folder, such as a half-written temporary file.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename(), "KPK.egb") << "left behind: " << entry.path();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

  testing::internal::CaptureStderr();
  // The second way to fail: the target folder itself does not exist.
  EXPECT_FALSE(writeFileSafely((dir / "missing").string(), "KPK.egb", std::vector<uint8_t>(10, 1)));
  message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;

  // The same folder accepts a write under a free name, so the first failure came from the blocked
  // name and not from the folder.
  EXPECT_TRUE(writeFileSafely(dir.string(), "KPKP.egb", std::vector<uint8_t>(10, 7)));
  EXPECT_EQ(std::filesystem::file_size(dir / "KPKP.egb"), 10u);
  std::filesystem::remove_all(dir);
}

}  // namespace
