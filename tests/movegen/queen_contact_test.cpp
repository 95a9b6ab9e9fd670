// The queen-contact test on single cells next to a king: which cells the queen may land
// on, for both colours.

#include <gtest/gtest.h>

#include <cstring>

#include "movegen/mate_threats.h"
#include "support.h"

TEST(QueenContact, LandingCellNextToTheKing) {
  initTables();
  // side owns the queen that lands; offset is counted from the other side's king. Cells are
  // numbered 22 + file + 10 * row with row 0 on rank 8, so g8 is 28 and +10 gives 38, g7, while
  // -10 gives 18, off the board. For the king on g1, 98, the signs swap: -10 reaches g2.
  struct Case {
    const char* name;
    const char* fen;
    int side;
    int offset;
    int expected;
  };
  // A piece of the queen's own colour blocks the landing cell, an enemy piece does not. The f6
  // pawn guards g7 in both its cases, but also shuts the e5 queen's diagonal.
  const Case cases[] = {
      {"g7 from h6, backed by the bishop", "6k1/5p1p/7Q/8/8/8/1B6/6K1 w - - 0 1", WHITE, 10, 1},
      {"g7 holds a White piece", "6k1/5pNp/7Q/8/8/8/1B6/6K1 w - - 0 1", WHITE, 10, 0},
      {"g7 holds a Black knight the queen takes", "6k1/5pnp/7Q/8/8/8/1B6/6K1 w - - 0 1", WHITE, 10, 1},
      {"above the king is off the board", "6k1/5p1p/7Q/8/8/8/1B6/6K1 w - - 0 1", WHITE, -10, 0},
      {"g7 from h6, backed by the f6 pawn", "6k1/5p1p/5P1Q/8/8/8/8/6K1 w - - 0 1", WHITE, 10, 1},
      {"the f6 pawn blocks the queen's way from e5", "6k1/5p1p/5P2/4Q3/8/8/8/6K1 w - - 0 1", WHITE, 10, 0},
      {"g2 from h3, backed by the bishop", "6k1/1b6/8/8/8/7q/5P1P/6K1 b - - 0 1", BLACK, -10, 1},
      {"g2 holds a Black piece", "6k1/1b6/8/8/8/7q/5PnP/6K1 b - - 0 1", BLACK, -10, 0},
      {"g2 holds a White knight the queen takes", "6k1/1b6/8/8/8/7q/5PNP/6K1 b - - 0 1", BLACK, -10, 1},
      {"below the king is off the board", "6k1/1b6/8/8/8/7q/5P1P/6K1 b - - 0 1", BLACK, 10, 0},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    Position before = p;
    EXPECT_EQ(queenContactMate(p, c.side, c.offset), c.expected) << c.name;
    // The test must hand the position back byte for byte.
    EXPECT_EQ(std::memcmp(&p, &before, sizeof(Position)), 0) << c.name;
  }
}
