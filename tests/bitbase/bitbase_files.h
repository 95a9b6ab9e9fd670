#pragma once
// Writing small bitbase files for the tests: a scratch directory that removes itself
// (file_faults.h), the raw file encoding, and a table builder that fills the whole bit
// array with one value except for chosen bits.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "file_faults.h"

namespace bitbase_test {

using ScratchDirectory = file_faults::ScratchFolder;

// The file layout: three little-endian 32-bit fields (size, blockCount, blockSize), the
// 16-bit block index, then the stored blocks.
struct TableImage {
  int32_t size = 0;
  int32_t blockCount = 0;
  int32_t blockSize = 0;
  std::vector<uint16_t> blockIndex;
  std::vector<uint8_t> blocks;
};

inline void put32(std::vector<uint8_t>& bytes, size_t at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline std::vector<uint8_t> encode(const TableImage& image) {
  std::vector<uint8_t> bytes(12);
  put32(bytes, 0, image.size);
  put32(bytes, 4, image.blockCount);
  put32(bytes, 8, image.blockSize);
  for (uint16_t k : image.blockIndex) {
    bytes.push_back(static_cast<uint8_t>(k & 255));
    bytes.push_back(static_cast<uint8_t>(k >> 8));
  }
  bytes.insert(bytes.end(), image.blocks.begin(), image.blocks.end());
  return bytes;
}

inline void writeBytes(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A table of `sizeBytes` bytes (a multiple of blockSize) in which every bit equals `fill`
// except the bits listed in `others`, with identical blocks stored once.
inline TableImage buildTable(int32_t sizeBytes, bool fill, const std::vector<int64_t>& others, int32_t blockSize = 64) {
  std::vector<uint8_t> full(static_cast<size_t>(sizeBytes), fill ? 0xFF : 0x00);
  for (int64_t n : others) full[static_cast<size_t>(n >> 3)] ^= static_cast<uint8_t>(1 << (n & 7));
  TableImage image;
  image.size = sizeBytes;
  image.blockSize = blockSize;
  for (int32_t start = 0; start < sizeBytes; start += blockSize) {
    const uint8_t* block = full.data() + start;
    int found = -1;
    for (int k = 0; k < image.blockCount && found < 0; ++k)
      if (std::equal(block, block + blockSize, image.blocks.begin() + int64_t{k} * blockSize)) found = k;
    if (found < 0) {
      found = image.blockCount++;
      image.blocks.insert(image.blocks.end(), block, block + blockSize);
    }
    image.blockIndex.push_back(static_cast<uint16_t>(found));
  }
  return image;
}

}  // namespace bitbase_test
