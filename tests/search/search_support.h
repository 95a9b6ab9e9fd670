#pragma once
// Helpers for the search tests: tables set up once, positions from FEN with their keys,
// and a fixed-depth analysis that neither plays a move nor watches the clock.

#include <gtest/gtest.h>

#include <string>

#include "movegen/fen.h"
#include "board/position.h"
#include "search/inputs.h"
#include "movegen/geometry.h"
#include "board/keys.h"
#include "search/worker.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"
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
  if (from >= 124) s = "O-" + std::to_string(from) + "-";
  else s += {static_cast<char>('a' + (from - 22) % 10), static_cast<char>('8' - (from - 22) / 10)};
  s += {static_cast<char>('a' + (to - 22) % 10), static_cast<char>('8' - (to - 22) / 10)};
  return s;
}

struct SearchOutcome {
  int score;  // White's point of view
  Move move;
  long nodes;
};

// Analyses to a fixed depth from a cleared table, with no time limit.
inline SearchOutcome analyse(const std::string& fen, int depth) {
  Position position = fenPosition(fen);
  prepareQuietSearch(DEFAULT_HASH_MEGABYTES);
  clearHashTable();
  int score = think(position, SEARCH_ANALYSE, depth);
  return {score, searchProgress.bestMove, mainSearch().nodes.load()};
}
