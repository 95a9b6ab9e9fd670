#include "bitbase/bitbase.h"

#include <cstdio>

#include "platform/data_files.h"

Bitbases bitbases;

namespace {

// The largest table has 9,437,184 bits (1.2 MB); a header that claims far more than that
// is damage, not data.
constexpr int64_t MAX_TABLE_BYTES = int64_t{1} << 24;
constexpr int HEADER_BYTES = 12;

int32_t readInt32(const uint8_t* bytes) {
  uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                   uint32_t{bytes[3]} << 24;
  return static_cast<int32_t>(value);
}

bool isPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// A header is usable when the full array splits into whole blocks, every block number
// fits the 16-bit index and no more distinct blocks are stored than the array has.
bool headerIsSound(int32_t size, int32_t blockCount, int32_t blockSize) {
  if (size <= 0 || size > MAX_TABLE_BYTES) return false;
  if (!isPowerOfTwo(blockSize) || size % blockSize != 0) return false;
  return blockCount > 0 && blockCount <= 65536 && blockCount <= size / blockSize;
}

long fileLength(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return length;
}

// Reads the table after its header has been checked; false when the file does not
// match the layout the header announces.
bool readTable(std::FILE* file, Bitbase& bitbase) {
  uint8_t header[HEADER_BYTES];
  if (std::fread(header, 1, HEADER_BYTES, file) != HEADER_BYTES) return false;
  int32_t size = readInt32(header);
  int32_t blockCount = readInt32(header + 4);
  int32_t blockSize = readInt32(header + 8);
  if (!headerIsSound(size, blockCount, blockSize)) return false;

  int64_t indexCount = size / blockSize;
  int64_t blockBytes = int64_t{blockCount} * blockSize;
  int64_t expectedLength = HEADER_BYTES + 2 * indexCount + blockBytes;
  long length = fileLength(file);
  if (length != expectedLength) return false;
  if (std::fseek(file, HEADER_BYTES, SEEK_SET) != 0) return false;

  std::vector<uint8_t> indexBytes(static_cast<size_t>(2 * indexCount));
  if (std::fread(indexBytes.data(), 1, indexBytes.size(), file) != indexBytes.size()) return false;
  bitbase.blockIndex.resize(static_cast<size_t>(indexCount));
  for (int64_t k = 0; k < indexCount; ++k) {
    uint16_t stored = static_cast<uint16_t>(indexBytes[2 * k] | indexBytes[2 * k + 1] << 8);
    if (stored >= blockCount) return false;
    bitbase.blockIndex[k] = stored;
  }

  bitbase.blocks.resize(static_cast<size_t>(blockBytes));
  if (std::fread(bitbase.blocks.data(), 1, bitbase.blocks.size(), file) != bitbase.blocks.size())
    return false;
  bitbase.size = size;
  bitbase.blockCount = blockCount;
  bitbase.blockSize = blockSize;
  return true;
}

}  // namespace

int loadBitbase(const char* fileName, Bitbase& bitbase) {
  bitbase = Bitbase{};
  std::FILE* file = openDataFile(fileName);
  if (file == nullptr) return 0;
  bool read = readTable(file, bitbase);
  std::fclose(file);
  if (!read) {
    bitbase = Bitbase{};
    return 0;
  }
  return 1;
}

void loadBitbases() {
  loadBitbase("KPK.egb", bitbases.kpk);
  loadBitbase("KPKP.egb", bitbases.kpkp);
  loadBitbase("KPKQ.egb", bitbases.kpkq);
  loadBitbase("KPPKP.egb", bitbases.kppkp);
  loadBitbase("KPKR.egb", bitbases.kpkr);
  loadBitbase("KPPK.egb", bitbases.kppk);
}

BitbaseBit bitbaseBit(const Bitbase& bitbase, int64_t n) {
  if (n < 0 || n >= int64_t{8} * bitbase.size || bitbase.blocks.empty()) return BIT_OUT_OF_RANGE;
  int64_t byte = n >> 3;
  int stored = bitbase.blockIndex[static_cast<size_t>(byte / bitbase.blockSize)];
  uint8_t value = bitbase.blocks[static_cast<size_t>(int64_t{stored} * bitbase.blockSize +
                                                     (byte & (bitbase.blockSize - 1)))];
  return (value >> (n & 7)) & 1 ? BIT_SET : BIT_CLEAR;
}
