// The engine's book file: 10-byte records (lock key, the index key's high half, value,
// its low half). A file the loader refuses must leave the table as it was and name why;
// a file it takes must have been whole records of known values, and the table must then
// answer for every key what the records say, replayed here one by one by the rules of
// the format: a later plain value replaces an earlier one, the counter value 101 counts
// a stored counter up (to 32767 at most), starts a new key at 101, and leaves a plain
// value alone.

#include <cstdint>
#include <map>
#include <string>

#include "book_support.h"

namespace {

uint32_t littleEndian(const uint8_t* bytes, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initEngineTables();
  // Records that fill the pool are dropped by design; the inputs stay far below that.
  if (size > BOOK_POOL * BOOK_RECORD_SIZE / 10) return -1;
  BookTable* table = &fuzz::checkTable();
  std::string problem;
  bool loaded = loadBookBytes(*table, data, size, problem);
  std::vector<uint32_t> indexKeys;
  for (size_t at = 0; at + BOOK_RECORD_SIZE <= size; at += BOOK_RECORD_SIZE)
    indexKeys.push_back(littleEndian(data + at + 4, 2) << 16 | littleEndian(data + at + 8, 2));
  struct Emptied {
    const std::vector<uint32_t>& keys;
    ~Emptied() { fuzz::emptyCheckTable(keys); }
  } emptied{indexKeys};

  bool whole = size % BOOK_RECORD_SIZE == 0;
  std::map<uint64_t, int> expected;  // key -> value
  for (size_t at = 0; whole && at < size; at += BOOK_RECORD_SIZE) {
    const uint8_t* r = data + at;
    uint32_t lock = littleEndian(r, 4), index = littleEndian(r + 4, 2) << 16 | littleEndian(r + 8, 2);
    int value = static_cast<int16_t>(littleEndian(r + 6, 2));
    if (!bookValueIsKnown(value)) {
      whole = false;
      break;
    }
    uint64_t key = uint64_t{index} << 32 | lock;
    auto found = expected.find(key);
    if (found == expected.end())
      expected[key] = value;
    else if (value != BOOK_INCREMENT)
      found->second = value;
    else if (found->second > 100 && found->second < 32767)
      ++found->second;
  }
  FUZZ_CHECK(loaded == whole, problem);
  if (!loaded) {
    FUZZ_CHECK(problem.rfind("truncated: ", 0) == 0 || problem.rfind("damaged: ", 0) == 0, problem);
    FUZZ_CHECK(table->entryCount == 0 && table->overflowUsed == 0, problem);
    return 0;
  }
  FUZZ_CHECK(table->entryCount == static_cast<int>(expected.size()), std::to_string(table->entryCount));
  for (const auto& [key, value] : expected) {
    int found = bookLookupKeys(*table, static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key));
    FUZZ_CHECK(found == value, std::to_string(found) + " for " + std::to_string(value));
  }
  // Every record written back by the encoder reads the same.
  for (size_t at = 0; at < size; at += BOOK_RECORD_SIZE) {
    const uint8_t* r = data + at;
    uint8_t again[BOOK_RECORD_SIZE];
    encodeBookRecord(littleEndian(r + 4, 2) << 16 | littleEndian(r + 8, 2), littleEndian(r, 4),
                     static_cast<int16_t>(littleEndian(r + 6, 2)), again);
    FUZZ_CHECK(std::memcmp(again, r, BOOK_RECORD_SIZE) == 0, "");
  }
  return 0;
}
