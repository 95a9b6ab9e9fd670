#pragma once
// Helpers for the search tests: tables set up once, positions from FEN with their keys,
// and a fixed-depth analysis that neither plays a move nor watches the clock.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/keys.h"
#include "board/position.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"
#include "search/request.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"
#include "search/worker.h"
#include "support.h"

inline void initSearchTables() { initTables(); }

// Rows of a table of 2^16 buckets: small enough to make for every test.
constexpr int TEST_TABLE_LEVEL = 17;

// A search of the test's own: a pool with a small table and no signal set (no clock, no
// stop), made where the test needs it and ended with it, with the history of the game
// the test plays (the key of each position by its ply) and the last search's result.
struct TestSearch {
  SearchPool pool;
  uint32_t history[REPETITION_ROOM] = {};
  SearchResult last;
  TestSearch() {
    initTables();
    openSearchPool(pool);
    allocateHashTable(pool.table, TEST_TABLE_LEVEL);
    prepareQuietSearch(pool, DEFAULT_HASH_MEGABYTES);
    // A test that calls the search's parts directly finds the table where a search would.
    pool.main->table = pool.table;
  }
  ~TestSearch() { closeSearchPool(pool); }
  TestSearch(const TestSearch&) = delete;
  TestSearch& operator=(const TestSearch&) = delete;
  // The main thread's worker, which the tests set up to call the search's parts.
  SearchWorker& worker() { return *pool.main; }
  // A quiet search of position to depth, with the game's history below it.
  int thinkQuietly(const Position& position, int depth) {
    SearchRequest request = quietSearchRequest(position, depth);
    std::memcpy(request.history, history, sizeof(request.history));
    last = think(pool, request);
    return last.score;
  }
};

// A position with both hash keys computed, as the search's root has them.
inline Position fenPosition(const std::string& fen) {
  initSearchTables();
  Position position = positionFrom(fen);
  position.indexKey = computeIndexKey(position);
  position.lockKey = computeLockKey(position);
  return position;
}

inline int cellAt(const char* square) { return cellNamed(square); }

// Coordinates of a move as the engine's move word holds them, castling by its code.
inline std::string moveText(Move m) {
  if (m == NO_MOVE) return "none";
  int from = moveFrom(m), to = moveTo(m);
  std::string s;
  if (from >= 124)
    s = "O-" + std::to_string(from) + "-";
  else
    s += {fileLetter(from), rankDigit(from)};
  s += {fileLetter(to), rankDigit(to)};
  return s;
}

struct SearchOutcome {
  int score;  // White's point of view
  Move move;
  long nodes;
  int drawScore;  // what a draw was worth in that search
};

// Analyses to a fixed depth from a fresh table, with no time limit.
inline SearchOutcome analyse(const std::string& fen, int depth) {
  Position position = fenPosition(fen);
  TestSearch search;
  SearchResult result = think(search.pool, quietSearchRequest(position, depth));
  return {result.score, result.bestMove, search.worker().nodes.load(), result.drawScore};
}
