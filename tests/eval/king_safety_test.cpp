// Passed pawns with kings and rooks, king shelter, centralisation and king attack.

#include "eval/evaluate.h"
#include "eval_fixture.h"

namespace {

// Scores count for White. With both kings far off the e6 pawn is worth 6, and the knight and rook
// rows build on that base: 6 - 20 = -14, 6 + 21 = 27. An enemy king in front halves the escort
// bonus, rounded down: 75 >> 1 = 37.
TEST(PassedPawns, EndgameTerm) {
  const EvalCase cases[] = {
      {"escorted by its king", "8/8/4P3/4K3/8/8/8/k7 w - - 0 1", 75},
      {"escorted, enemy king in front", "4k3/8/4P3/4K3/8/8/8/8 w - - 0 1", 37},
      {"enemy king three files away", "7k/8/4P3/8/8/8/8/K7 w - - 0 1", 6},
      {"blocked by a knight", "7k/4n3/4P3/8/8/8/8/K7 w - - 0 1", 6 - 20},
      {"a rook behind it", "7k/8/4P3/8/8/8/8/K3R3 w - - 0 1", 6 + 21},
      {"a rook in front of it", "4R2k/8/4P3/8/8/8/8/K7 b - - 0 1", 6 - 21},
      {"black passer escorted by its king", "7K/8/8/8/3k4/3p4/8/8 w - - 0 1", -75},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(changeOf(evaluateEndgamePassers, TermSetup(c.fen)), c.expected) << c;
}

// The base of 6 from the endgame rows is gone too, so a blocking knight leaves exactly -20.
TEST(PassedPawns, MiddlegameTermIgnoresKingsAndRooksInFront) {
  const EvalCase cases[] = {
      {"escorted by its king", "8/8/4P3/4K3/8/8/8/k7 w - - 0 1", 0},
      {"blocked by a knight", "7k/4n3/4P3/8/8/8/8/K7 w - - 0 1", -20},
      {"a rook behind it", "7k/8/4P3/8/8/8/8/K3R3 w - - 0 1", 21},
      {"a rook in front of it", "4R2k/8/4P3/8/8/8/8/K7 b - - 0 1", 0},
      {"black passer with a rook behind it", "4r2k/8/8/8/8/4p3/8/K7 w - - 0 1", -21},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(changeOf(evaluateMiddlegamePassers, TermSetup(c.fen)), c.expected) << c;
}

TEST(KingSafety, Shelter) {
  struct Case {
    const char* name;
    const char* fen;
    // The change includes White's shelter minus Black's plus any placement terms: for the king on
    // g2, -15 + 2 - 18 = -31.
    int whiteShelter, blackShelter, change;
  };
  const Case cases[] = {
      // 0 + 11 + 11 capped to 18 for both; the symmetric shelters cancel.
      {"both castled behind three pawns", "r2q1rk1/5ppp/8/8/8/8/5PPP/R2Q1RK1 w - - 0 1", 18, 18, 0},
      // f2 and h2 beside the king count 8 each: -14 + 16. Pawn placement -15.
      {"king on g2 between f2 and h2", "r2q1rk1/5ppp/8/8/8/8/5PKP/R2Q1R2 w - - 0 1", 2, 18, -15 + 2 - 18},
      {"castling rights kept", "r2qk2r/5ppp/8/8/8/8/5PPP/R2QK2R w KQkq - 0 1", 1, 1, 0},
      // Heavy pieces traded: king centralisation, pawn advancement and the outside pawn.
      {"endgame with an outside pawn", "6k1/6pp/8/8/8/8/PP4P1/R5K1 w - - 0 1", 14, 14, 5 + 32},
  };
  for (const Case& c : cases) {
    TermSetup setup(c.fen);
    // This must run first: the term writes both shelters into the scratch values checked below.
    // They start at 1, which is what the row with castling rights expects to find afterwards.
    EXPECT_EQ(changeOf(evaluateKingShelter, setup), c.change) << c.name;
    EXPECT_EQ(setup.scratch.whiteShelter, c.whiteShelter) << c.name;
    EXPECT_EQ(setup.scratch.blackShelter, c.blackShelter) << c.name;
  }
}

TEST(KingSafety, ShelterCountsInChess960WithCastlingRights) {
  TermSetup setup("r2qk2r/5ppp/8/8/8/8/5PPP/R2QK2R w KQkq - 0 1");
  // The context refers to these settings, so a flag set after construction still reaches the term.
  setup.settings.chess960 = true;
  changeOf(evaluateKingShelter, setup);
  // e1 with only f2 diagonally in front: -14 + 11.
  EXPECT_EQ(setup.scratch.whiteShelter, -3);
  EXPECT_EQ(setup.scratch.blackShelter, -3);
}

// The attack sums start at 0, so only king squares count. White's pieces are the same in the first
// two rows, so the 14 for Black's king stays while the 10 for White's drops to 5.
TEST(KingSafety, KingSquaresNeedHeavyEnemyMaterial) {
  const EvalCase cases[] = {
      {"full armies, White castled", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1", 10 + 14},
      {"Black without a bishop: White's king square halved", "rn1qk2r/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1RK1 w - - 0 1",
       5 + 14},
      {"queens traded", "r1b1kb1r/pppppppp/8/8/8/8/PPPPPPPP/R1B2RK1 w - - 0 1", 0},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(changeOf(evaluateKingAttack, TermSetup(c.fen)), c.expected) << c;
}

TEST(KingSafety, AttackIsWorthMoreAgainstAnOpenKing) {
  // The mirrored starting position cancels the king squares, leaving only the attack sums set by
  // hand: White's 20 grows by half to 30 against shelter 0, while Black's 10 stays.
  TermSetup setup("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  setup.scratch = EvalScratch{1, 0, 20, 10};  // Black's king without shelter
  EXPECT_EQ(changeOf(evaluateKingAttack, setup), 30 - 10);
  setup.scratch = EvalScratch{1, 1, 20, 10};
  EXPECT_EQ(changeOf(evaluateKingAttack, setup), 20 - 10);
}

}  // namespace
