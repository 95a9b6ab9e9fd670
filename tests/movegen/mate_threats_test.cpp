// Mate threats: the queen-contact pattern near the leaves and the exact mate in one.

#include "movegen/mate_threats.h"
#include "search/search_support.h"

TEST(MateThreats, ProtectedQueenLandingNextToAKingOnTheEdge) {
  struct Case {
    const char* name;
    const char* fen;
    int expected;
  } cases[] = {
      {"queen from h6 to g7, backed by the long diagonal", "6k1/5p1p/7Q/8/8/8/1B6/6K1 w - - 0 1", 1},
      {"a knight on e6 guards g7", "6k1/5p1p/4n2Q/8/8/8/1B6/6K1 w - - 0 1", 0},
      {"the queen on g7 would be unprotected", "6k1/5p1p/7Q/8/8/8/8/6K1 w - - 0 1", 0},
      {"no queen", "6k1/5p1p/8/8/8/8/1B6/6K1 w - - 0 1", 0},
      {"king not on an edge", "8/5p1p/6k1/8/8/7Q/1B6/6K1 w - - 0 1", 0},
  };
  for (const Case& c : cases) {
    Position p = fenPosition(c.fen);
    Position before = p;
    EXPECT_EQ(whiteThreatensMate(p, 3), c.expected) << c.name;
    EXPECT_TRUE(positionsEqual(p, before)) << c.name;
  }
  // The same pattern for Black, mirrored onto the first rank.
  Position black = fenPosition("k7/1b6/8/8/8/7q/5P1P/6K1 b - - 0 1");
  EXPECT_EQ(blackThreatensMate(black, 3), 1);
}

TEST(MateThreats, PinnedQueenCannotDeliverTheContactMate) {
  // The rook on h6 pins the queen on f6 to its king on a6: leaving the rank is illegal.
  Position pinned = fenPosition("6k1/5p1p/K4Q1r/8/8/8/1B6/8 w - - 0 1");
  EXPECT_EQ(whiteThreatensMate(pinned, 3), 0);
  Position free = fenPosition("6k1/5p1p/K4Q2/7r/8/8/1B6/8 w - - 0 1");
  EXPECT_EQ(whiteThreatensMate(free, 3), 1);
}

TEST(MateThreats, ExactMateInOneByARookOrQueen) {
  Position backRank = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  Move mate = whiteThreatensMate(backRank, 5);
  EXPECT_EQ(moveFrom(mate), cellAt("a1"));
  EXPECT_EQ(moveTo(mate), cellAt("a8"));
  // The king escapes the only rook check by taking the rook.
  Position escape = fenPosition("6k1/6pp/8/8/8/8/8/5RK1 w - - 0 1");
  EXPECT_EQ(whiteThreatensMate(escape, 5), 0);
  Position blackMates = fenPosition("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1");
  Position before = blackMates;
  EXPECT_EQ(moveTo(findMateInOne(blackMates, BLACK)), cellAt("a1"));
  EXPECT_TRUE(positionsEqual(blackMates, before));
}
