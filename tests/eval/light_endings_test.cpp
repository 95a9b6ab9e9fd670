// Endings with pawns and at most one piece per side.

#include "bitbase/bitbase.h"
#include "eval_fixture.h"

namespace {

TEST(LightEnding, WrongColouredBishop) {
  // The bishop cannot drive the king out of a8, the a-pawn's queening corner.
  EXPECT_EQ(fullEvaluation("8/1k6/8/8/P7/8/8/2B1K3 w - - 0 1"), 0);
  EXPECT_GT(fullEvaluation("8/1k6/8/8/P7/8/8/3BK3 w - - 0 1"), 300);
}

TEST(LightEnding, PawnAgainstRookAsksTheBitbase) {
  const char* fen = "4k3/8/8/4P3/8/8/8/r3K3 w - - 0 1";
  int withoutTable = fullEvaluation(fen);
  EXPECT_LT(withoutTable, -200);
  // A table that calls every pawn-against-rook position a draw decides the evaluation.
  Bitbase drawn;
  drawn.size = drawn.blockSize = 1 << 20;
  drawn.blockCount = 1;
  drawn.blockIndex.assign(1, 0);
  drawn.blocks.assign(1 << 20, 0xFF);
  bitbases.kpkr = drawn;
  EXPECT_EQ(fullEvaluation(fen), 0);
  bitbases.kpkr = Bitbase{};
  EXPECT_EQ(fullEvaluation(fen), withoutTable);
}

TEST(LightEnding, RookPawnHalvingComparesPlainDistances) {
  struct Case {
    const char* name;
    const char* fen;
    int before;
    bool draw;
    int after;
  };
  const Case cases[] = {
      {"defender as near the corner as the attacker", "3k4/8/8/2K5/P7/8/8/8 w - - 0 1", 100, false, 50},
      {"defender one step farther", "4k3/8/8/2K5/P7/8/8/8 w - - 0 1", 100, false, 100},
      {"defender in the corner", "k7/8/8/2K5/P7/8/8/8 w - - 0 1", 100, true, 100},
      {"black h-pawn, White king as near", "8/8/8/8/7p/5K2/8/5k2 w - - 0 1", -100, false, -50},
  };
  for (const Case& c : cases) {
    TermSetup setup(c.fen);
    int score = c.before;
    EXPECT_EQ(scaleRookPawns(setup.position, setup.entry, setup.wk(), setup.bk(), score), c.draw) << c.name;
    EXPECT_EQ(score, c.after) << c.name;
  }
}

TEST(LightEnding, RookAgainstPassersOnTheThirdRank) {
  // For b3 the queening cell moves to c1 (c3 stands beside it and the White king is
  // beyond); the king on h8 is too far from c1 for both pawns: 2 x -460, and the far
  // king loses 36 and 28 more.
  TermSetup far("k6K/8/8/8/8/1pp5/8/3R4 w - - 0 1");
  int score = 0;
  evaluateWhitePieceAgainstPassers(far.position, far.entry, far.wk(), far.bk(), 510, score);
  EXPECT_EQ(score, -460 - 36 - 460 - 28);
  TermSetup near("k7/8/8/8/8/1pp5/2K5/3R4 w - - 0 1");
  score = 0;
  evaluateWhitePieceAgainstPassers(near.position, near.entry, near.wk(), near.bk(), 510, score);
  // The king on c2 reaches both queening cells and blocks c3 (+20 for the blockade).
  EXPECT_EQ(score, 20);
}

TEST(LightEnding, BlackRookAgainstAnEscortedPasser) {
  const EvalCase cases[] = {
      // The Black king cannot reach e8 in time (+460); e6 is escorted with the Black king
      // far away: 95, doubled against a rook.
      {"defending king far away", "4r3/8/4P3/4K3/8/8/8/k7 w - - 0 1", 460 + 2 * 95},
      // The king on c7 covers e8 and is two steps from the pawn: half the escort bonus;
      // the White rook behind its pawn adds 14.
      {"defending king near, white rook behind", "4r3/2k5/4P3/4K3/8/8/8/4R3 w - - 0 1", 95 + 14},
  };
  for (const EvalCase& c : cases) {
    TermSetup setup(c.fen);
    int score = 0;
    evaluateBlackPieceAgainstPassers(setup.position, setup.entry, setup.wk(), setup.bk(), 510, score);
    EXPECT_EQ(score, c.expected) << c;
  }
}

TEST(LightEnding, LonePawnWithTheDefendingKingInFront) {
  EXPECT_EQ(fullEvaluation("r7/8/4k3/8/4P3/8/8/R3K3 w - - 0 1"), 1);
  EXPECT_EQ(fullEvaluation("r3k3/8/8/4p3/8/4K3/8/R7 w - - 0 1"), -1);
}

TEST(LightEnding, EqualPiecesScaling) {
  const EvalCase queens[] = {
      {"queens with 3 pawns: 5/8", "3qk3/pp6/8/8/8/8/P7/3QK3 w - - 0 1", 40},
      {"queens with 5 pawns: 3/4", "3qk3/pp6/8/8/8/8/PPP5/3QK3 w - - 0 1", 48},
      {"queens with 8 pawns: 7/8", "3qk3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", 56},
  };
  for (const EvalCase& c : queens) {
    TermSetup setup(c.fen);
    int score = 64;
    scaleEqualPieces(setup.position, setup.entry, setup.wk(), setup.bk(), 960, 960, score);
    EXPECT_EQ(score, c.expected) << c;
  }
}

TEST(LightEnding, OppositeColouredBishops) {
  const EvalCase cases[] = {
      {"three pawns against two: 7/16", "2b1k3/pp6/8/8/8/8/PPP5/2B1K3 w - - 0 1", 28},
      {"a single pawn: 1/16", "2b1k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", 4},
      {"two rook pawns, the king in the right corner", "k1b5/8/8/8/8/P7/P7/2B1K3 w - - 0 1", 4},
      {"bishops of one colour", "4kb2/pp6/8/8/8/8/PPP5/2B1K3 w - - 0 1", 64},
  };
  for (const EvalCase& c : cases) {
    TermSetup setup(c.fen);
    int score = 64;
    scaleOppositeBishopEnding(setup.position, setup.entry, setup.wk(), setup.bk(), score);
    EXPECT_EQ(score, c.expected) << c;
  }
}

}  // namespace
