// Piece terms: trapped bishops, the seventh rank, rooks, queens, knights and bishops.

#include "eval_fixture.h"

namespace {

// Small positions isolate one piece term at a time, and the expected sums are written out part by
// part. Terms run through changeOf, like the trapped-bishop term, score from White's side, so a
// Black gain is negative. The functions for a single rook, knight or bishop instead return the
// value from the owner's side, for Black too. Attack sums travel separately: rooks and queens put
// them into the setup's scratch values, knights and bishops into a variable the caller passes in.
TEST(PieceTerms, TrappedBishops) {
  const EvalCase cases[] = {
      {"a7 boxed in by b6 and c7", "4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -150},
      {"a7 with b6 alone", "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -75},
      {"b8 behind b6 and c7", "1B2k3/2p5/1p6/8/8/8/8/4K3 w - - 0 1", -75},
      {"b8 with b6 alone is free", "1B2k3/8/1p6/8/8/8/8/4K3 w - - 0 1", 0},
      {"h7 boxed in by g6 and f7", "4k3/5p1B/6p1/8/8/8/8/4K3 w - - 0 1", -150},
      {"the second bishop on a7", "3Bk3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -150},
      {"black bishop on h2 behind g3 and f2", "4k3/8/8/8/8/6P1/5P1b/4K3 w - - 0 1", 150},
      {"black bishop on b1 behind b3 and c2", "4k3/8/8/8/8/1P6/2P5/1b2K3 w - - 0 1", 75},
  };
  for (const EvalCase& c : cases) {
    int score = 0;
    evaluateTrappedBishops(fenPosition(c.fen), score);
    EXPECT_EQ(score, c.expected) << c;
  }
}

// A black pawn on f7 leaves only 52 of the 34 + 52 that two rooks earn against a king on g8.
// Black's two rooks on the second rank mirror the first row, so the same 86 comes back negative.
TEST(PieceTerms, SeventhRank) {
  const EvalCase cases[] = {
      {"two rooks on the seventh, king on the eighth", "6k1/RR6/8/8/8/8/8/6K1 w - - 0 1", 34 + 52},
      {"queen and rooks on the seventh", "6k1/RRQ5/8/8/8/8/8/6K1 w - - 0 1", 70 + 52},
      {"a black pawn on the seventh", "6k1/RR3p2/8/8/8/8/8/6K1 w - - 0 1", 52},
      {"both rooks on the eighth", "RR4k1/8/8/8/8/8/8/6K1 b - - 0 1", 18},
      {"one rook on the seventh, king not on the eighth", "8/R5k1/8/8/8/8/8/6K1 b - - 0 1", 0},
      {"black rooks on the second", "6k1/8/8/8/8/8/rr6/6K1 w - - 0 1", -86},
      {"black queen and rook on the second", "6k1/8/8/8/8/8/rq6/5K2 w - - 0 1", -70},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(changeOf(evaluateSeventhRank, TermSetup(c.fen)), c.expected) << c;
}

TEST(PieceTerms, WhiteRook) {
  const AttackCase cases[] = {
      // b1 holds an enemy rook, c1 and d1 are empty: mobility 3 on an open file.
      {"mobility through an enemy rook", "7k/8/8/8/8/8/7K/Rr6 w - - 0 1", "a1", 21 + 2, 0},
      {"trapped in the corner beside its king", "7k/p7/8/8/8/8/P7/RK6 w - - 0 1", "a1", -16 - 29, 0},
      {"the king on d1 lets it out", "7k/p7/8/8/8/8/P7/R2K4 w - - 0 1", "a1", -2, 0},
      {"half-open file against a sound pawn", "4k3/3p4/4p3/8/8/8/8/4RK2 w - - 0 1", "e1", 10 + 2, 11},
      {"open file against an isolated pawn", "4k3/8/4p3/8/8/8/8/4RK2 w - - 0 1", "e1", 21 + 2, 22},
      {"queen on the same open file", "3k4/8/8/8/8/8/4Q3/4RK2 w - - 0 1", "e1", 21 + 2, 12 + 6},
      {"supported by a pawn on the seventh", "7k/3R4/4P3/8/8/8/8/K7 w - - 0 1", "d7", 15 + 21 + 8, 0},
  };
  for (const AttackCase& c : cases) {
    // A new setup for each row starts whiteAttack at 0, so the value checked below comes from this
    // one rook call.
    TermSetup setup(c.fen);
    EXPECT_EQ(evaluateWhiteRook(setup.context(), cellAt(c.square)), c.expected) << c;
    EXPECT_EQ(setup.scratch.whiteAttack, c.attack) << c;
  }
}

// The first two rows are White positions with the board flipped and must give the same numbers
// without a change of sign: the cornered rook -16 - 29 = -45, the supported one 15 + 21 + 8 = 44.
TEST(PieceTerms, BlackRookMirrorsWhite) {
  const AttackCase cases[] = {
      {"trapped in the corner beside its king", "rk6/p7/8/8/8/8/P7/7K w - - 0 1", "a8", -45, 0},
      {"supported by a pawn on the second", "k7/8/8/8/8/4p3/3r4/7K w - - 0 1", "d2", 44, 0},
      {"open file against an isolated pawn", "4kr2/8/8/8/8/4P3/8/4K3 w - - 0 1", "e8", 23, 22},
  };
  for (const AttackCase& c : cases) {
    TermSetup setup(c.fen);
    EXPECT_EQ(evaluateBlackRook(setup.context(), cellAt(c.square)), c.expected) << c;
    EXPECT_EQ(setup.scratch.blackAttack, c.attack) << c;
  }
}

TEST(PieceTerms, QueenAgainstAnOpenKing) {
  TermSetup setup("3qk3/8/8/8/8/8/8/R2QK3 w - - 0 1");
  // A new setup gives both kings a shelter of 1, so the open king has to be set by hand before the
  // term runs.
  setup.scratch.blackShelter = 0;
  // White (1470 without pawns) attacks the shelterless Black king; Black (960) does not.
  EXPECT_EQ(changeOf(evaluateQueens, setup), 24);
  EXPECT_EQ(setup.scratch.whiteAttack, 7);  // d1 to e8: 1 file + 7 ranks
  EXPECT_EQ(setup.scratch.blackAttack, 7);
  // This restores Black's shelter and clears the attack sums left by the first call. With the same
  // pieces on the board the score drops from 24 to 0, which shows that the bonus depends on the
  // missing shelter.
  setup.scratch = EvalScratch{1, 1, 0, 0};
  EXPECT_EQ(changeOf(evaluateQueens, setup), 0);
}

TEST(PieceTerms, Knights) {
  const AttackCase white[] = {
      {"outpost on e5 protected by d4", "4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", "e5", 8, 14},
      {"outpost attacked by a pawn", "4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 1", "e5", -22 + 8, 14},
      {"an enemy pawn three ranks ahead", "4k3/4p3/8/8/4N3/8/8/4K3 w - - 0 1", "e4", -8, 12},
      {"far from the king", "7k/8/8/8/8/8/8/N3K3 w - - 0 1", "a1", 0, 0},
  };
  for (const AttackCase& c : white) {
    TermSetup setup(c.fen);
    // Knights get no context, only the position, their cell and the enemy king's cell, so the
    // attack value comes back through this variable. It starts at 0 for each row.
    int attack = 0;
    EXPECT_EQ(evaluateWhiteKnight(setup.position, cellAt(c.square), setup.bk(), attack), c.expected) << c;
    EXPECT_EQ(attack, c.attack) << c;
  }
  // This is the e5 outpost with the board flipped: the knight on e4 is protected by d5. It earns
  // the same 8 and 14, and the score is positive because it is seen from Black's side.
  TermSetup black("4k3/8/8/3p4/4n3/8/8/4K3 w - - 0 1");
  int attack = 0;
  EXPECT_EQ(evaluateBlackKnight(black.position, cellAt("e4"), black.wk(), attack), 8);
  EXPECT_EQ(attack, 14);
}

TEST(PieceTerms, Bishops) {
  const AttackCase white[] = {
      {"long diagonal from the corner", "7k/8/8/8/8/8/8/B6K b - - 0 1", "a1", -2, 9},
      {"shut in on h4 by protected pawns", "7k/8/5p2/6p1/7B/6P1/8/K7 w - - 0 1", "h4", -12 - 6 - 150, 4},
      {"in front of its own d-pawn", "4k3/8/8/8/8/3B4/3P4/4K3 w - - 0 1", "d3", 5 - 8, 2},
  };
  for (const AttackCase& c : white) {
    TermSetup setup(c.fen);
    int attack = 0;
    EXPECT_EQ(evaluateWhiteBishop(setup.position, cellAt(c.square), setup.bk(), attack), c.expected) << c;
    EXPECT_EQ(attack, c.attack) << c;
  }
  // Flipped, this is the bishop on d3 in front of its d2 pawn, so the result is again 5 - 8 = -3
  // with an attack of 2.
  TermSetup black("4k3/3p4/3b4/8/8/8/8/4K3 w - - 0 1");
  int attack = 0;
  EXPECT_EQ(evaluateBlackBishop(black.position, cellAt("d6"), black.wk(), attack), -3);
  EXPECT_EQ(attack, 2);
}

TEST(PieceTerms, BishopPairIsWorthMoreInTheEndgame) {
  const EvalCase cases[] = {
      {"with queens on", "3qk3/8/8/8/8/8/8/2BQKB2 w - - 0 1", 20},
      {"in an endgame", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 35},
  };
  for (const EvalCase& c : cases) {
    TermSetup setup(c.fen);
    int attack = 0;
    // The two bishops are scored alone first, so that subtracting them from the minor-piece term
    // leaves just the pair bonus: 20 with queens on, 35 without. Black has no minor pieces in
    // either row that could blur the difference.
    int bishops = evaluateWhiteBishop(setup.position, cellAt("c1"), setup.bk(), attack) +
                  evaluateWhiteBishop(setup.position, cellAt("f1"), setup.bk(), attack);
    EXPECT_EQ(changeOf(evaluateMinorPieces, setup) - bishops, c.expected) << c;
  }
}

}  // namespace
