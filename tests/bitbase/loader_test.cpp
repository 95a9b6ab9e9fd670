// Reading bitbase files: the bit addressing through the block index, the six file names
// of the working directory, and damaged files, which must leave the table empty.

#include <unistd.h>

#include <climits>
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
      {0, BIT_SET},             // block 0 -> stored block 1, byte 0, lowest bit
      {1, BIT_CLEAR},
      {7, BIT_CLEAR},           // highest bit of the same byte
      {511, BIT_SET},           // last byte of the first block, highest bit
      {510, BIT_CLEAR},
      {512, BIT_CLEAR},         // block 1 -> stored block 0
      {1023, BIT_CLEAR},
      {3 * 512, BIT_SET},       // block 3 shares stored block 1
      {2047, BIT_SET},          // the last valid bit
      {2048, BIT_OUT_OF_RANGE}, // 8 * size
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

// The six files come from the working directory, each one optional; a damaged file
// switches off only its own table.
TEST(BitbaseLoad, LoadsTheSixFilesFromTheWorkingDirectory) {
  ScratchDirectory dir;
  const char* names[] = {"KPK.egb", "KPKP.egb", "KPKQ.egb", "KPPKP.egb", "KPKR.egb", "KPPK.egb"};
  for (int k = 0; k < 6; ++k) {
    if (k == 5) continue;  // no KPPK file
    std::vector<uint8_t> bytes = encode(buildTable(64 * (k + 1), false, {0}));
    if (k == 2) bytes.pop_back();  // a damaged KPKQ file
    writeBytes(dir.file(names[k]), bytes);
  }
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(dir.path.string().c_str()), 0);
  loadBitbases();
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(bitbases.kpk.size, 64);
  EXPECT_EQ(bitbases.kpkp.size, 128);
  EXPECT_FALSE(bitbaseLoaded(bitbases.kpkq));
  EXPECT_EQ(bitbases.kppkp.size, 256);
  EXPECT_EQ(bitbases.kpkr.size, 320);
  EXPECT_FALSE(bitbaseLoaded(bitbases.kppk));
  EXPECT_EQ(bitbaseBit(bitbases.kpkr, 0), BIT_SET);
  bitbases = Bitbases{};
}

}  // namespace
