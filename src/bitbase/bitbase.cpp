#include "bitbase/bitbase.h"

#include <cstdio>

#include "platform/data_files.h"

Bitbases bitbases;

const BitbaseFile BITBASE_FILES[BITBASE_FILE_COUNT] = {
    {"KPK.egb", 24576, &Bitbases::kpk},     {"KPKP.egb", 1179648, &Bitbases::kpkp},
    {"KPKQ.egb", 98304, &Bitbases::kpkq},   {"KPPKP.egb", 1179648, &Bitbases::kppkp},
    {"KPKR.egb", 1048576, &Bitbases::kpkr}, {"KPPK.egb", 1179648, &Bitbases::kppk},
};

namespace {

// The largest table has 9,437,184 bits (1.2 MB); a header that claims far more than that
// is damage, not data.
constexpr int64_t MAX_TABLE_BYTES = int64_t{1} << 24;
constexpr int HEADER_BYTES = 12;
// The longest file a sound header can announce: blocks of one byte, each one indexed
// and (at most 65536 of them) stored.
constexpr int64_t MAX_FILE_BYTES = HEADER_BYTES + 2 * MAX_TABLE_BYTES + 65536;

int32_t readInt32(const uint8_t* bytes) {
  uint32_t value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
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

// Checks the bytes and fills the record; false with the reason when they are no table.
bool readTable(const uint8_t* bytes, size_t length, int32_t expectedSize, Bitbase& bitbase, std::string& problem) {
  if (length < static_cast<size_t>(HEADER_BYTES)) {
    problem = "truncated: " + std::to_string(length) + " bytes, shorter than its header";
    return false;
  }
  int32_t size = readInt32(bytes);
  int32_t blockCount = readInt32(bytes + 4);
  int32_t blockSize = readInt32(bytes + 8);
  if (!headerIsSound(size, blockCount, blockSize)) {
    problem = "damaged: its header (" + std::to_string(size) + " bytes in " + std::to_string(blockCount) +
              " blocks of " + std::to_string(blockSize) + ") is impossible";
    return false;
  }
  if (expectedSize != 0 && size != expectedSize) {
    problem =
        "damaged: a table of " + std::to_string(size) + " bytes where this one has " + std::to_string(expectedSize);
    return false;
  }
  int64_t indexCount = size / blockSize;
  int64_t blockBytes = int64_t{blockCount} * blockSize;
  int64_t expectedLength = HEADER_BYTES + 2 * indexCount + blockBytes;
  if (static_cast<int64_t>(length) != expectedLength) {
    problem = std::string(static_cast<int64_t>(length) < expectedLength ? "truncated: " : "damaged: ") +
              std::to_string(length) + " bytes where its header announces " + std::to_string(expectedLength);
    return false;
  }
  const uint8_t* index = bytes + HEADER_BYTES;
  std::vector<bool> used(static_cast<size_t>(blockCount), false);
  bitbase.blockIndex.resize(static_cast<size_t>(indexCount));
  for (int64_t k = 0; k < indexCount; ++k) {
    uint16_t stored = static_cast<uint16_t>(index[2 * k] | index[2 * k + 1] << 8);
    if (stored >= blockCount) {
      problem = "damaged: index entry " + std::to_string(k) + " names block " + std::to_string(stored) + " of " +
                std::to_string(blockCount);
      return false;
    }
    bitbase.blockIndex[static_cast<size_t>(k)] = stored;
    used[stored] = true;
  }
  // The writer stores each distinct block once, for the entries that use it.
  for (int32_t b = 0; b < blockCount; ++b)
    if (!used[static_cast<size_t>(b)]) {
      problem = "damaged: stored block " + std::to_string(b) + " is used by no index entry";
      return false;
    }
  const uint8_t* blocks = index + 2 * indexCount;
  bitbase.blocks.assign(blocks, blocks + blockBytes);
  bitbase.size = size;
  bitbase.blockCount = blockCount;
  bitbase.blockSize = blockSize;
  return true;
}

// The whole file, or false with the reason when it cannot be read or is far too long to
// be a table.
bool readWholeFile(std::FILE* file, std::vector<uint8_t>& bytes, std::string& problem) {
  uint8_t buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (static_cast<int64_t>(bytes.size()) > MAX_FILE_BYTES) {
      problem = "damaged: longer than any table";
      return false;
    }
  }
  if (std::ferror(file)) {
    problem = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace

bool readBitbaseBytes(const uint8_t* bytes, size_t length, int32_t expectedSize, Bitbase& bitbase,
                      std::string& problem) {
  bitbase = Bitbase{};
  if (readTable(bytes, length, expectedSize, bitbase, problem)) return true;
  bitbase = Bitbase{};
  return false;
}

int loadBitbase(const char* fileName, Bitbase& bitbase, int32_t expectedSize, std::string* problem) {
  bitbase = Bitbase{};
  std::FILE* file = openDataFile(fileName);
  if (file == nullptr) return 0;
  std::vector<uint8_t> bytes;
  std::string why;
  bool read =
      readWholeFile(file, bytes, why) && readBitbaseBytes(bytes.data(), bytes.size(), expectedSize, bitbase, why);
  std::fclose(file);
  if (read) return 1;
  bitbase = Bitbase{};
  if (problem != nullptr) *problem = why;
  return 0;
}

void loadBitbases() {
  for (const BitbaseFile& f : BITBASE_FILES) {
    std::string problem;
    if (loadBitbase(f.fileName, bitbases.*f.table, f.size, &problem) == 0 && !problem.empty())
      std::fprintf(stderr, "bitbase %s %s; playing without it\n", f.fileName, problem.c_str());
  }
}

BitbaseBit bitbaseBit(const Bitbase& bitbase, int64_t n) {
  if (n < 0 || n >= int64_t{8} * bitbase.size || bitbase.blocks.empty()) return BIT_OUT_OF_RANGE;
  int64_t byte = n >> 3;
  int stored = bitbase.blockIndex[static_cast<size_t>(byte / bitbase.blockSize)];
  uint8_t value =
      bitbase.blocks[static_cast<size_t>(int64_t{stored} * bitbase.blockSize + (byte & (bitbase.blockSize - 1)))];
  return (value >> (n & 7)) & 1 ? BIT_SET : BIT_CLEAR;
}
