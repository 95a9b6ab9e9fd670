// Bitbase files, both ways. As a file: a header (the full array's size, the number of
// stored blocks, the block size), a 16-bit block index and the stored blocks. The reader
// refuses what is not such a table, naming why, with the record left empty; a table it
// takes is exactly the bytes given (written back, they are the same), and every bit it
// answers is the bit the layout puts there. As a bit array: the writer's packing (the
// block size that makes the file smallest) read back by the reader gives every bit again.

#include <cstdint>
#include <string>
#include <vector>

#include "bitbase/bitbase.h"
#include "fuzz_support.h"
#include "retrograde/bitbase_files.h"

namespace {

int32_t int32At(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                              uint32_t{bytes[3]} << 24);
}

// Bit n of a file the reader took, found by hand from the file's bytes.
int bitOfFile(const uint8_t* file, int64_t n) {
  int32_t blockSize = int32At(file + 8), size = int32At(file);
  int64_t byte = n >> 3, block = byte / blockSize;
  const uint8_t* index = file + 12;
  int stored = index[2 * block] | index[2 * block + 1] << 8;
  const uint8_t* blocks = index + 2 * (size / blockSize);
  return (blocks[int64_t{stored} * blockSize + byte % blockSize] >> (n & 7)) & 1;
}

void checkAsFile(const uint8_t* data, size_t size) {
  Bitbase table;
  table.size = 7;  // a stale record must not survive a refusal
  std::string problem;
  if (!readBitbaseBytes(data, size, 0, table, problem)) {
    FUZZ_CHECK(problem.rfind("truncated: ", 0) == 0 || problem.rfind("damaged: ", 0) == 0, problem);
    FUZZ_CHECK(!bitbaseLoaded(table) && table.size == 0 && table.blockIndex.empty(), problem);
    FUZZ_CHECK(bitbaseBit(table, 0) == BIT_OUT_OF_RANGE, problem);
    return;
  }
  FUZZ_CHECK(bitbaseLoaded(table), "");
  std::vector<uint8_t> again;
  for (int32_t field : {table.size, table.blockCount, table.blockSize})
    for (int k = 0; k < 4; ++k) again.push_back(static_cast<uint8_t>(static_cast<uint32_t>(field) >> (8 * k)));
  for (uint16_t stored : table.blockIndex) {
    again.push_back(static_cast<uint8_t>(stored & 0xFF));
    again.push_back(static_cast<uint8_t>(stored >> 8));
  }
  again.insert(again.end(), table.blocks.begin(), table.blocks.end());
  FUZZ_CHECK(again.size() == size && std::memcmp(again.data(), data, size) == 0, "written back differently");
  int64_t bits = int64_t{8} * table.size;
  for (int64_t n : {int64_t{0}, bits / 3, bits / 2 + 5, bits - 9, bits - 1})
    FUZZ_CHECK(bitbaseBit(table, n) == (bitOfFile(data, n) ? BIT_SET : BIT_CLEAR), std::to_string(n));
  FUZZ_CHECK(bitbaseBit(table, bits) == BIT_OUT_OF_RANGE && bitbaseBit(table, -1) == BIT_OUT_OF_RANGE, "");
}

void checkAsBitArray(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::vector<uint8_t> bitArray(data, data + size);
  int32_t blockSize = 0;
  std::vector<uint8_t> file = packBitbase(bitArray, blockSize);
  FUZZ_CHECK(!file.empty() && blockSize > 0 && (blockSize & (blockSize - 1)) == 0 && size % blockSize == 0,
             std::to_string(blockSize));
  Bitbase table;
  std::string problem;
  FUZZ_CHECK(readBitbaseBytes(file.data(), file.size(), static_cast<int32_t>(size), table, problem),
             "the reader refuses a packed table: " + problem);
  for (int64_t n = 0; n < int64_t{8} * static_cast<int64_t>(size); ++n)
    FUZZ_CHECK(bitbaseBit(table, n) == ((bitArray[n >> 3] >> (n & 7)) & 1 ? BIT_SET : BIT_CLEAR), std::to_string(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  checkAsFile(data, size);
  checkAsBitArray(data, size);
  return 0;
}
