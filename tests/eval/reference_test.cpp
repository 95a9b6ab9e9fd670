// Whole evaluations of known positions, with no bitbase files loaded.

#include "eval_fixture.h"

namespace {

// Whole evaluations with an open window are pinned to exact scores, so a changed weight or scaling
// rule in any term they use shows up here even if the tests of single terms still pass. Each row
// becomes a test of its own through the parameterised fixture. The two bishop-and-knight rows
// differ only in the lone king's corner, and moving it from h8 to a8 raises the score by 201.
const EvalCase REFERENCE[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
    {"Italian opening after 3...Nf6", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 12},
    {"queen's gambit structure, both castled", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 1",
     8},
    {"rook ending, Black rook on the second rank", "6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1", -25},
    {"pawn ending with an extra centre pawn", "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1", 226},
    {"king and pawn against king", "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1", 309},
    {"king and rook against king", "8/8/8/4k3/8/8/8/4K2R w - - 0 1", 848},
    {"bishop and knight, king in the wrong corner", "7k/8/8/8/8/8/8/KBN5 w - - 0 1", 726},
    {"bishop and knight, king in the bishop's corner", "k7/8/8/8/8/8/8/KBN5 w - - 0 1", 927},
    {"two knights cannot mate", "8/8/8/4k3/8/8/8/KNN5 w - - 0 1", 1},
    {"rook pawn outruns the king", "6k1/8/8/8/P7/8/8/4K3 w - - 0 1", 720},
    {"bishop and centre pawn", "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", 627},
};

class ReferenceTest : public ::testing::TestWithParam<EvalCase> {};

TEST_P(ReferenceTest, EvaluatesToTheKnownScore) {
  const EvalCase& c = GetParam();
  // The pawn cache is shared by all rows, so a score must not depend on which rows ran before.
  EXPECT_EQ(fullEvaluation(c.fen), c.expected) << c;
}

INSTANTIATE_TEST_SUITE_P(Positions, ReferenceTest, ::testing::ValuesIn(REFERENCE));

}  // namespace
