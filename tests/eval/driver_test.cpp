// The evaluation driver: tables built at start-up, material imbalance, rounding and
// the lazy exits.

#include "eval/tables.h"
#include "eval/terms.h"
#include "eval_fixture.h"

namespace {

struct TableCase {
  const char* name;
  int code;
  const char* square;
  int expected;
};

TEST(EvaluationTables, PieceSquareRowsMirrorForBlack) {
  initEvalTables();
  const TableCase cases[] = {
      {"white knight in the centre", WHITE_KNIGHT, "d5", 14},
      {"black knight mirrors d4", BLACK_KNIGHT, "d5", -7},
      {"white knight on the rim", WHITE_KNIGHT, "a1", -25},
      {"white bishop on its fianchetto cell", WHITE_BISHOP, "b2", 6},
      {"black bishop on b7", BLACK_BISHOP, "b7", -6},
      {"white rook on the seventh", WHITE_ROOK, "e7", 28},
      {"black rook on the second", BLACK_ROOK, "e2", -28},
      {"white queen on d1", WHITE_QUEEN, "d1", 8},
      {"white king castled short", WHITE_KING, "g1", 10},
      {"white king on c1 differs from f1", WHITE_KING, "c1", -2},
      {"white king on f1", WHITE_KING, "f1", -5},
      {"black king on f8 mirrors f1", BLACK_KING, "f8", 5},
      {"white pawns have no row", WHITE_PAWN, "e4", 0},
      {"black pawns have no row", BLACK_PAWN, "e5", 0},
  };
  for (const TableCase& c : cases) EXPECT_EQ(pieceSquareTable[c.code][cellAt(c.square)], c.expected) << c.name;
  for (int cell = 0; cell < 128; ++cell) {
    if (isBoardCell(cell)) continue;
    for (int code = 0; code < 16; ++code) ASSERT_EQ(pieceSquareTable[code][cell], 0) << code << " " << cell;
  }
}

TEST(EvaluationTables, BlackPawnTablesAreNegatedMirrors) {
  initEvalTables();
  // Own king on the king side, enemy king on the queen side: White's d6 has 27, e6 24.
  EXPECT_EQ(whitePawnTables[PAWN_OWN_KINGSIDE][cellAt("d6")], 27);
  EXPECT_EQ(blackPawnTables[PAWN_OWN_KINGSIDE][cellAt("d3")], -27);
  EXPECT_EQ(blackPawnTables[PAWN_OWN_QUEENSIDE][cellAt("e3")], -27);
  EXPECT_EQ(blackPawnTables[PAWN_ADVANCE][cellAt("a2")], -21);
  // The isolated-pawn penalty keeps its sign.
  EXPECT_EQ(blackPawnTables[PAWN_ISOLATED][cellAt("d6")], 13);
  EXPECT_EQ(whitePawnTables[PAWN_ISOLATED][cellAt("d3")], 13);
  EXPECT_EQ(blackPawnTables[PAWN_BOTH_KINGSIDE][cellAt("h7")], -15);
}

TEST(EvaluationTables, KingCentreIsNotSymmetricAtH7) {
  EXPECT_EQ(KING_CENTRE[cellAt("h7")], 0);
  EXPECT_EQ(KING_CENTRE[cellAt("h2")], 2);
  EXPECT_EQ(KING_CENTRE[cellAt("a7")], 2);
  EXPECT_EQ(KING_CENTRE[cellAt("e4")], 43);
  EXPECT_EQ(SQUARE_COLOUR[cellAt("a1")], DARK_SQUARE);
  EXPECT_EQ(SQUARE_COLOUR[cellAt("h1")], LIGHT_SQUARE);
  EXPECT_EQ(SQUARE_COLOUR[cellAt("a8")], LIGHT_SQUARE);
  EXPECT_EQ(SQUARE_COLOUR[0], 0);
}

TEST(EvaluationDriver, RoundsDownToMultiplesOfFour) {
  const int cases[][2] = {{7, 4}, {-7, -8}, {6, 4}, {5, 4}, {-5, -8}, {4, 4}, {3, 3}, {-4, -4}, {0, 0}, {101, 100}};
  for (const auto& c : cases) EXPECT_EQ(roundEvaluation(c[0]), c[1]) << c[0];
}

TEST(EvaluationDriver, MaterialImbalance) {
  const EvalCase cases[] = {
      {"equal armies", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"a knight for three pawns: more pieces", "rnbqkb1r/ppppp3/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 70},
      {"a lone queen", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 70},
      {"queen against rook and bishop, piece counts level", "r3kb2/8/8/8/8/8/8/3QK3 w - - 0 1", 0},
      // A rook up with an extra pawn and few pieces left: trade bonus for 2 pieces.
      {"rook up with more pawns", "4k3/p7/8/8/8/8/PP6/R3K3 w - - 0 1", 70 + 36},
      {"black rook up with more pawns", "r3k3/pp6/8/8/8/8/P7/4K3 w - - 0 1", -70 - 36},
      {"rook up but fewer pawns: no trade bonus", "4k3/pp6/8/8/8/8/P7/R3K3 w - - 0 1", 70},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(materialImbalance(fenPosition(c.fen)), c.expected) << c;
}

TEST(EvaluationDriver, BareKingsAreDrawn) { EXPECT_EQ(fullEvaluation("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0); }

// With heavy pieces on the board a score far outside the window is returned at once,
// 200 closer to the window; the later exit is 60 closer.
TEST(EvaluationDriver, LazyExitsReturnEarly) {
  // Queen and rook each, White a rook up.
  Position heavy = fenPosition("3qr1k1/5ppp/8/8/8/8/5PPP/R2QR1K1 w - - 0 1");
  int atStepSix =
      heavy.materialBalance + materialImbalance(heavy) + freshEntry(heavy).structureScore + heavy.pieceSquareSum;
  EXPECT_EQ(evaluate(heavy, -30000, -29000, testPawnCache()), atStepSix - 200);
  EXPECT_EQ(evaluate(heavy, 29000, 30000, testPawnCache()), atStepSix + 200);
  EXPECT_NE(evaluate(heavy, -30000, 30000, testPawnCache()), atStepSix - 200);

  // Rook and bishop each (842 <= 1000): only the second exit applies; both of its
  // returns start from the same score.
  Position light = fenPosition("3rb1k1/5ppp/8/8/8/8/5PPP/3RB1K1 w - - 0 1");
  int below = evaluate(light, -30000, -29000, testPawnCache()), above = evaluate(light, 29000, 30000, testPawnCache());
  EXPECT_EQ(above - below, 120);

  // A queen each with pawns: one piece per side goes to the light-ending rules before
  // any lazy exit, so the window does not matter.
  Position queens = fenPosition("3q2k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1");
  int open = evaluate(queens, -30000, 30000, testPawnCache());
  EXPECT_EQ(evaluate(queens, -30000, -29000, testPawnCache()), open);
  EXPECT_EQ(evaluate(queens, 29000, 30000, testPawnCache()), open);
}

// The evaluation only reads the position.
TEST(EvaluationDriver, LeavesThePositionUntouched) {
  Position p = fenPosition("r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 1");
  Position copy = p;
  evaluate(p, -30000, 30000, testPawnCache());
  EXPECT_TRUE(positionsEqual(p, copy));
}

}  // namespace
