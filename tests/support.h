#pragma once
// Shared helpers for the unit tests: one-time table set-up and positions from FEN.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/keys.h"
#include "board/position.h"
#include "eval/tables.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"

inline void initTables() {
  static bool done = false;
  if (!done) {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
    done = true;
  }
}

// Parses a FEN the test relies on; a rejected FEN fails the test at the call site.
inline Position positionFrom(const std::string& fen) {
  initTables();
  Position position;
  clearPosition(position);
  EXPECT_TRUE(parseFen(fen.c_str(), static_cast<int>(fen.size()), position)) << fen;
  return position;
}

// Cell from algebraic text, "e4" -> 66.
inline int cellNamed(const char* square) { return 22 + (square[0] - 'a') + 10 * ('8' - square[1]); }
