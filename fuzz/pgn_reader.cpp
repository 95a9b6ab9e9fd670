// The book builder's PGN reader: games with tags, comments, variations, annotations,
// move numbers, results, FEN tags and moves that do not fit. Any text gives a book or a
// reason; a book always passes the checks of book_support.h.

#include <cstdint>

#include "book_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BookBuildOptions options;
  options.minGames = 1;  // a single game makes a book
  options.pruneDepth = 0;
  bool built = false;
  BookBuildSummary summary = fuzz::buildAndCheck(options, "games.pgn", data, size, built);
  if (built) FUZZ_CHECK(summary.gamesRead > 0 && summary.entriesRead == 0, "");
  return 0;
}
