// Endgames without pawns, pawn endings with the race of unstoppable pawns, scaling for
// a side without pawns and the opposite-bishop rule.

#include "bitbase/bitbase.h"
#include "eval_fixture.h"

namespace {

TEST(NoPawns, MaterialThatCannotOrCanWin) {
  const EvalCase cases[] = {
      {"king and knight against king", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", 0},
      {"bishop against knight", "4k1n1/8/8/8/8/8/8/4KB2 w - - 0 1", 0},
      {"two knights against a bishop", "4kb2/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 1},
      // 195 - 16 * 7 for the kings' distance, then 16 per step between the defending
      // king and its knight, all divided by four.
      {"rook against knight beside its king", "1n2k3/8/8/8/8/8/8/R3K3 w - - 0 1", (83 + 16 * 3) >> 2},
      {"rook against knight far from its king", "4k3/8/8/8/8/8/8/n3K2R w - - 0 1", (83 + 16 * 7) >> 2},
      {"rook against bishop", "1b2k3/8/8/8/8/8/8/R3K3 w - - 0 1", (66 >> 3) + (66 >> 4)},
      // 960 + 70, the lone king on e8 (edge value -28): +356, kings 7 apart: -56.
      {"queen against a bare king", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 1330},
      {"black queen against a bare king", "3qk3/8/8/8/8/8/8/4K3 w - - 0 1", -1330},
      // A dark-squared bishop drives the king to h8 as a light one drives it to a8.
      {"bishop and knight, dark bishop, king on h8", "7k/8/8/8/8/8/8/KNB5 w - - 0 1", 927},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(fullEvaluation(c.fen), c.expected) << c;
}

TEST(PawnEnding, RookPawnWithTheKingInTheCornerIsADraw) {
  EXPECT_EQ(fullEvaluation("1k6/8/8/8/P7/8/8/4K3 w - - 0 1"), 0);
  // Far from the corner the pawn wins.
  EXPECT_GT(fullEvaluation("8/8/8/8/P7/8/8/4K2k w - - 0 1"), 400);
}

struct RaceCase {
  const char* name;
  const char* fen;
  int result, change;
};

TEST(PawnEnding, PawnRace) {
  const RaceCase cases[] = {
      // a5 needs 3 moves and the Black king is outside its square; Black's pawns are
      // no runners, the White king being inside their squares: 6 plies against 21.
      {"white a-pawn outruns", "7k/6pp/8/P7/8/8/1P6/4K3 w - - 0 1", 1, 495},
      {"black h-pawn outruns", "K7/8/8/8/7p/8/8/4k3 b - - 0 1", 2, -495},
      {"the king is inside the square", "8/8/1k6/8/P7/8/8/4K3 w - - 0 1", 0, 0},
      // The Black king is inside the square, but the White king covers the queening cell.
      {"escorted by its own king", "2K5/1P6/3k4/8/8/8/8/8 b - - 0 1", 1, 495},
      {"both queen at once", "7k/1P6/8/8/8/8/6p1/K7 w - - 0 1", 0, 0},
  };
  for (const RaceCase& c : cases) {
    TermSetup setup(c.fen);
    int score = 0;
    EXPECT_EQ(pawnRace(setup.position, score, setup.wk(), setup.bk(), setup.entry), c.result) << c.name;
    EXPECT_EQ(score, c.change) << c.name;
  }
}

TEST(PawnEnding, KingsAgainstThePawnSpan) {
  const EvalCase cases[] = {
      {"white king stranded on the a-file", "8/8/3pk3/8/8/3PP3/8/K7 w - - 0 1", 1},
      {"black king stranded on the h-file", "7k/8/3pp3/8/8/3PK3/8/8 w - - 0 1", -1},
      {"both kings among the pawns", "8/8/3pk3/8/8/3PK3/8/8 w - - 0 1", 0},
  };
  for (const EvalCase& c : cases) {
    TermSetup setup(c.fen);
    EXPECT_EQ(kingsAgainstPawnSpan(setup.position, setup.wk(), setup.bk(), setup.entry), c.expected) << c;
  }
}

// A king-and-pawn table in which every bit has one value.
Bitbase uniformKpk(uint8_t fill) {
  Bitbase table;
  table.size = 32768;
  table.blockSize = 32768;
  table.blockCount = 1;
  table.blockIndex.assign(1, 0);
  table.blocks.assign(32768, fill);
  return table;
}

TEST(PawnEnding, BitbaseResultPrefersTheKingFurtherUp) {
  TermSetup white("8/8/4k3/8/8/3K4/3P4/8 w - - 0 1");
  const PawnEntry& e = white.entry;
  int base = (e.structureScore >> 1) + (e.structureScore >> 2) + e.endgameScore + (e.passerScore >> 2);
  bitbases.kpk = uniformKpk(0x00);  // every position won
  EXPECT_EQ(evaluatePawnEnding(white.position, 0, white.wk(), white.bk(), e), base + 550 + 4 * 3);
  TermSetup black("8/3p4/3k4/8/8/4K3/8/8 w - - 0 1");
  const PawnEntry& be = black.entry;
  int blackBase = (be.structureScore >> 1) + (be.structureScore >> 2) + be.endgameScore + (be.passerScore >> 2);
  EXPECT_EQ(evaluatePawnEnding(black.position, 0, black.wk(), black.bk(), be), blackBase - 550 + 4 * 6 - 36);
  bitbases.kpk = uniformKpk(0xFF);  // every position drawn
  EXPECT_EQ(evaluatePawnEnding(white.position, 0, white.wk(), white.bk(), e), 0);
  bitbases.kpk = Bitbase{};
}

TEST(Scaling, SideAheadWithoutPawns) {
  struct Case {
    const char* name;
    const char* fen;
    bool applies;
    int score;
  };
  const Case white[] = {
      {"a lone minor piece", "4k3/pp6/8/8/8/8/8/2B1K3 w - - 0 1", true, -2},
      {"two knights", "4k3/p7/8/8/8/8/8/1N2KN2 w - - 0 1", true, 80 >> 3},
      {"rook and bishop against rook", "r3k3/p7/8/8/8/8/8/R1B1K3 w - - 0 1", true, 80 >> 2},
      {"a minor piece up with three pieces", "rn2k3/p7/8/8/8/8/8/RNB1K3 w - - 0 1", true, 80 >> 1},
      {"bishop and knight against knight", "n3k3/p7/8/8/8/8/8/1NB1K3 w - - 0 1", true, 80 >> 3},
      {"queen against rook", "r3k3/p7/8/8/8/8/8/3QK3 w - - 0 1", false, 80},
  };
  for (const Case& c : white) {
    int score = 80;
    EXPECT_EQ(scaleWhiteWithoutPawns(fenPosition(c.fen), score), c.applies) << c.name;
    EXPECT_EQ(score, c.score) << c.name;
  }
  int score = -80;
  EXPECT_TRUE(scaleBlackWithoutPawns(fenPosition("4k1b1/8/8/8/8/8/PP6/4K3 w - - 0 1"), score));
  EXPECT_EQ(score, 2);
  score = -80;
  EXPECT_TRUE(scaleBlackWithoutPawns(fenPosition("r1b1k3/8/8/8/8/8/P7/R3K3 w - - 0 1"), score));
  EXPECT_EQ(score, -20);
}

TEST(Scaling, OppositeBishopsWithRooks) {
  TermSetup opposite("r1b1k3/p7/8/8/8/8/P7/R1B1K3 w - - 0 1");
  TermSetup same("r3kb2/p7/8/8/8/8/P7/R1B1K3 w - - 0 1");
  const int cases[][3] = {{40, 30, 40}, {-40, -30, -40}};
  for (const auto& c : cases) {
    int score = c[0];
    scaleOppositeBishops(opposite.context(), score);
    EXPECT_EQ(score, c[1]);
    score = c[0];
    scaleOppositeBishops(same.context(), score);
    EXPECT_EQ(score, c[2]);
  }
}

}  // namespace
