#pragma once
// What must hold of every book the builder makes, whatever it was made from: records in
// key order, each key once, with the values the builder gives (two for a main choice, one
// for another, signed for the side that chose the move), counts that agree, and a file
// the engine's own loader takes back to the same values.

#include <string>
#include <vector>

#include "book/book.h"
#include "book/builder.h"
#include "fuzz_support.h"

namespace fuzz {

// A table for the checks, made once and emptied after each use by resetting only the
// nodes the keys given can have touched (clearing the whole table each run would cost
// more than everything else the targets do).
inline BookTable& checkTable() {
  static BookTable* table = createBookTable();
  FUZZ_CHECK(table != nullptr, "no memory for a book table");
  return *table;
}
inline void emptyCheckTable(const std::vector<uint32_t>& indexKeys) {
  BookTable& table = checkTable();
  const BookNode empty = {0, BOOK_NO_NEXT, 0, static_cast<int16_t>(BOOK_EMPTY)};
  for (uint32_t key : indexKeys) table.heads[key & BOOK_BUCKET_MASK] = empty;
  for (int i = 0; i < table.overflowUsed; ++i) table.overflow[i] = empty;
  table.overflowUsed = 0;
  table.entryCount = 0;
}

inline void checkBuiltBook(const BookBuildOptions& options, bool built, const std::vector<BookRecord>& records,
                           const BookBuildSummary& summary, const std::string& error) {
  if (!built) {
    FUZZ_CHECK(!error.empty(), "a refused input without a reason");
    return;
  }
  FUZZ_CHECK(summary.positionsWritten == static_cast<long>(records.size()), "");
  FUZZ_CHECK(summary.gamesBroken <= summary.gamesRead, "");
  FUZZ_CHECK(summary.unplayable <= summary.entriesRead, "");
  FUZZ_CHECK(summary.largestDepth <= options.maxPly, std::to_string(summary.largestDepth));
  FUZZ_CHECK(static_cast<long>(records.size()) <= summary.positionsSeen, "");
  uint64_t previous = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const BookRecord& r = records[i];
    uint64_t key = (uint64_t{r.indexKey} << 32) | r.lockKey;
    FUZZ_CHECK(i == 0 || key > previous, "records out of order at " + std::to_string(i));
    FUZZ_CHECK(r.value == 1 || r.value == 2 || r.value == -1 || r.value == -2, std::to_string(r.value));
    previous = key;
  }

  BookTable& table = checkTable();
  std::vector<uint8_t> bytes(records.size() * BOOK_RECORD_SIZE);
  std::vector<uint32_t> indexKeys;
  for (size_t i = 0; i < records.size(); ++i) {
    encodeBookRecord(records[i].indexKey, records[i].lockKey, records[i].value, &bytes[i * BOOK_RECORD_SIZE]);
    indexKeys.push_back(records[i].indexKey);
  }
  std::string problem;
  FUZZ_CHECK(loadBookBytes(table, bytes.data(), bytes.size(), problem), "the loader refuses a built book: " + problem);
  FUZZ_CHECK(table.entryCount == static_cast<int>(records.size()), "");
  for (const BookRecord& r : records) FUZZ_CHECK(bookLookupKeys(table, r.indexKey, r.lockKey) == r.value, "");
  emptyCheckTable(indexKeys);
}

// Builds a book from one input in memory (named so that the builder reads it as PGN or
// as a Polyglot book), checks it, and returns the summary for the target's own checks.
inline BookBuildSummary buildAndCheck(const BookBuildOptions& options, const char* name, const uint8_t* data,
                                      size_t size, bool& built) {
  initEngineTables();
  std::vector<BookInput> inputs = {{name, std::string(reinterpret_cast<const char*>(data), size)}};
  std::vector<BookRecord> records;
  BookBuildSummary summary;
  std::string error;
  built = buildBookRecordsFrom(options, inputs, BookSearch{}, records, summary, error);
  checkBuiltBook(options, built, records, summary, error);
  return summary;
}

}  // namespace fuzz
