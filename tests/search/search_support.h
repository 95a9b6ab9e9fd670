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

inline void initSearchTables() {
  static bool done = false;
  if (!done) {
    initTables();
    initSearchStacks();
    allocateHashTable(17);
    done = true;
  }
}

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
};

// The history of the game the tests play (the key of each position by its ply), and the
// last quiet search's result.
inline uint32_t gameHistory[REPETITION_ROOM];
inline SearchResult lastResult;

// A quiet search of position to depth, with the game's history below it.
inline int thinkQuietly(const Position& position, int depth) {
  SearchRequest request = quietSearchRequest(position, depth);
  std::memcpy(request.history, gameHistory, sizeof(request.history));
  lastResult = think(request);
  return lastResult.score;
}

// Analyses to a fixed depth from a cleared table, with no time limit.
inline SearchOutcome analyse(const std::string& fen, int depth) {
  Position position = fenPosition(fen);
  prepareQuietSearch(DEFAULT_HASH_MEGABYTES);
  clearHashTable();
  SearchResult result = think(quietSearchRequest(position, depth));
  return {result.score, result.bestMove, mainSearch().nodes.load()};
}
