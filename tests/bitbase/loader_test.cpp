// Reading bitbase files: the bit addressing through the block index, the six file names
// of the working directory, and damaged files, which must leave the table empty.

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "bitbase/bitbase.h"
#include "bitbase_files.h"

using namespace bitbase_test;

namespace {

// Four blocks of 64 bytes in the full array, two distinct ones stored: block 1 holds the
// lowest bit of its first byte and the highest bit of its last byte, block 0 is all zero.
TableImage smallTable() {
  TableImage image;
  image.size = 256;
  image.blockCount = 2;
  image.blockSize = 64;
  image.blockIndex = {1, 0, 0, 1};
  image.blocks.assign(128, 0);
  image.blocks[64] = 0x01;
  image.blocks[127] = 0x80;
  return image;
}

TEST(BitbaseLoad, ReadsBitsThroughTheBlockIndex) {
  ScratchDirectory dir;
  std::string name = dir.file("small.egb");
  writeBytes(name, encode(smallTable()));
  Bitbase table;
  ASSERT_EQ(loadBitbase(name.c_str(), table), 1);
  EXPECT_TRUE(bitbaseLoaded(table));
  EXPECT_EQ(table.size, 256);
  EXPECT_EQ(table.blockCount, 2);
  EXPECT_EQ(table.blockSize, 64);

  struct Case {
    int64_t n;
    BitbaseBit expected;
  };
  const Case cases[] = {
      {0, BIT_SET},  // block 0 -> stored block 1, byte 0, lowest bit
      {1, BIT_CLEAR},
      {7, BIT_CLEAR},  // highest bit of the same byte
      {511, BIT_SET},  // last byte of the first block, highest bit
      {510, BIT_CLEAR},
      {512, BIT_CLEAR},  // block 1 -> stored block 0
      {1023, BIT_CLEAR},
      {3 * 512, BIT_SET},        // block 3 shares stored block 1
      {2047, BIT_SET},           // the last valid bit
      {2048, BIT_OUT_OF_RANGE},  // 8 * size
      {-1, BIT_OUT_OF_RANGE},
      {INT64_MAX, BIT_OUT_OF_RANGE},
  };
  for (const Case& c : cases) EXPECT_EQ(bitbaseBit(table, c.n), c.expected) << "bit " << c.n;
}

TEST(BitbaseLoad, MissingFileLeavesTheTableEmpty) {
  ScratchDirectory dir;
  Bitbase table;
  EXPECT_EQ(loadBitbase(dir.file("absent.egb").c_str(), table), 0);
  EXPECT_FALSE(bitbaseLoaded(table));
  EXPECT_EQ(bitbaseBit(table, 0), BIT_OUT_OF_RANGE);
}

TEST(BitbaseLoad, DamagedFilesAreTreatedAsAbsent) {
  using Bytes = std::vector<uint8_t>;
  struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
  };
  const Damage damages[] = {
      {"empty file", [](Bytes& b) { b.clear(); }},
      {"header cut short", [](Bytes& b) { b.resize(10); }},
      {"header only", [](Bytes& b) { b.resize(12); }},
      {"negative size", [](Bytes& b) { put32(b, 0, -256); }},
      {"zero size", [](Bytes& b) { put32(b, 0, 0); }},
      {"absurd size", [](Bytes& b) { put32(b, 0, INT_MAX); }},
      {"size beyond the stored index", [](Bytes& b) { put32(b, 0, 512); }},
      {"size not whole blocks", [](Bytes& b) { put32(b, 0, 250); }},
      {"negative block count", [](Bytes& b) { put32(b, 4, -2); }},
      {"zero block count", [](Bytes& b) { put32(b, 4, 0); }},
      {"block count past the 16-bit index", [](Bytes& b) { put32(b, 4, 70000); }},
      {"absurd block count", [](Bytes& b) { put32(b, 4, INT_MAX); }},
      {"negative block size", [](Bytes& b) { put32(b, 8, -64); }},
      {"zero block size", [](Bytes& b) { put32(b, 8, 0); }},
      {"block size not a power of two", [](Bytes& b) { put32(b, 8, 48); }},
      {"block size larger than the table", [](Bytes& b) { put32(b, 8, 512); }},
      {"absurd block size", [](Bytes& b) { put32(b, 8, INT_MIN); }},
      {"block index past the stored blocks", [](Bytes& b) { b[12 + 2 * 2] = 2; }},
      {"block index with a high byte", [](Bytes& b) { b[12 + 2 * 3 + 1] = 0xFF; }},
      {"blocks truncated by one byte", [](Bytes& b) { b.pop_back(); }},
      {"a stored block missing", [](Bytes& b) { b.resize(b.size() - 64); }},
      {"index truncated", [](Bytes& b) { b.resize(12 + 3); }},
      {"trailing bytes", [](Bytes& b) { b.push_back(0); }},
      {"a stored block no entry uses",
       [](Bytes& b) {
         b[12] = 0;
         b[12 + 2 * 3] = 0;
       }},
  };
  ScratchDirectory dir;
  std::string good = dir.file("good.egb");
  writeBytes(good, encode(smallTable()));
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    Bytes bytes = encode(smallTable());
    damage.apply(bytes);
    std::string name = dir.file("damaged.egb");
    writeBytes(name, bytes);
    // Load over a good table: a failed load must not leave the old contents behind.
    Bitbase table;
    ASSERT_EQ(loadBitbase(good.c_str(), table), 1);
    EXPECT_EQ(loadBitbase(name.c_str(), table), 0);
    EXPECT_FALSE(bitbaseLoaded(table));
    EXPECT_EQ(table.size, 0);
    EXPECT_EQ(bitbaseBit(table, 0), BIT_OUT_OF_RANGE);
  }
}

TEST(BitbaseLoad, DirectoryInsteadOfAFileIsTreatedAsAbsent) {
  ScratchDirectory dir;
  Bitbase table;
  EXPECT_EQ(loadBitbase(dir.path.string().c_str(), table), 0);
  EXPECT_FALSE(bitbaseLoaded(table));
}

TEST(BitbaseLoad, ATableOfAnotherSizeIsRefusedWhenTheSizeIsKnown) {
  ScratchDirectory dir;
  std::string name = dir.file("small.egb");
  writeBytes(name, encode(smallTable()));
  Bitbase table;
  std::string problem;
  EXPECT_EQ(loadBitbase(name.c_str(), table, 256, &problem), 1) << problem;
  EXPECT_EQ(loadBitbase(name.c_str(), table, 512, &problem), 0);
  EXPECT_EQ(problem, "damaged: a table of 256 bytes where this one has 512");
  EXPECT_FALSE(bitbaseLoaded(table));
}

// The six files come from the working directory, each one optional; a damaged or
// truncated file switches off only its own table, and the engine names it on its error
// output, one line each. A missing file is not mentioned.
TEST(BitbaseLoad, LoadsTheSixFilesFromTheWorkingDirectory) {
  ScratchDirectory dir;
  std::vector<int64_t> setBits[BITBASE_FILE_COUNT];
  for (int k = 0; k < BITBASE_FILE_COUNT; ++k) {
    const BitbaseFile& f = BITBASE_FILES[k];
    if (k == 5) continue;  // no KPPK file
    setBits[k] = {k, int64_t{8} * f.size - 1 - k};
    int32_t blockSize = f.size & -f.size;  // the largest power of two dividing the size
    std::vector<uint8_t> bytes = encode(buildTable(f.size, false, setBits[k], blockSize));
    if (k == 2) bytes.pop_back();                                                  // a truncated KPKQ file
    if (k == 4) bytes = encode(buildTable(f.size / 2, false, {}, blockSize / 2));  // another table's size
    writeBytes(dir.file(f.fileName), bytes);
  }
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(dir.path.string().c_str()), 0);
  testing::internal::CaptureStderr();
  loadBitbases();
  std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(messages,
            "bitbase KPKQ.egb truncated: 98321 bytes where its header announces 98322; playing without it\n"
            "bitbase KPKR.egb damaged: a table of 524288 bytes where this one has 1048576; playing without it\n");
  for (int k = 0; k < BITBASE_FILE_COUNT; ++k) {
    const BitbaseFile& f = BITBASE_FILES[k];
    const Bitbase& table = bitbases.*f.table;
    SCOPED_TRACE(f.fileName);
    if (k == 2 || k == 4 || k == 5) {
      EXPECT_FALSE(bitbaseLoaded(table));
      continue;
    }
    EXPECT_EQ(table.size, f.size);
    EXPECT_EQ(bitbaseBit(table, k), BIT_SET);
    EXPECT_EQ(bitbaseBit(table, 8 * int64_t{f.size} - 1 - k), BIT_SET);
    EXPECT_EQ(bitbaseBit(table, k + 1), BIT_CLEAR);
  }
  bitbases = Bitbases{};
}

}  // namespace

namespace {

// The files that ship with the engine pass every check, quietly.
TEST(BitbaseLoad, TheShippedFilesLoadWithoutAWord) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(std::filesystem::path(KORVANE_DATA_DIR).parent_path().parent_path().append("data").c_str()), 0);
  testing::internal::CaptureStderr();
  loadBitbases();
  std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(messages, "");
  for (const BitbaseFile& f : BITBASE_FILES) {
    EXPECT_TRUE(bitbaseLoaded(bitbases.*f.table)) << f.fileName;
    EXPECT_EQ((bitbases.*f.table).size, f.size) << f.fileName;
  }
  bitbases = Bitbases{};
}

}  // namespace
