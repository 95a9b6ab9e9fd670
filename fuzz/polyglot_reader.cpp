// The book builder's Polyglot reader: 16-byte entries (key, move, weight, learn), which
// a damaged file may leave unsorted, cut short, or fill with moves that are not legal
// where they stand (castling written as the king taking its rook, promotions to any
// piece). Any bytes give a book or a reason; a book always passes the checks of
// book_support.h.

#include <cstdint>

#include "book/polyglot.h"
#include "book_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BookBuildOptions options;
  options.pruneDepth = 0;
  bool built = false;
  BookBuildSummary summary = fuzz::buildAndCheck(options, "book.bin", data, size, built);
  if (built) FUZZ_CHECK(summary.entriesRead == static_cast<long>(size / POLYGLOT_ENTRY_SIZE), "");
  return 0;
}
