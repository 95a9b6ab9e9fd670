// Probing the tables from positions. Each table is written with every bit set to one
// value except the bit the position should read, so a probe that computes any other bit
// number gives the other answer. The bit numbers below are worked out by hand from the
// squares (a8 = 0 ... h1 = 63, the board turned for a Black attacker, files e-h folded
// onto a-d by the attacker's pawn).

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitbase/bitbase.h"
#include "bitbase_files.h"
#include "board/keys.h"
#include "eval/tables.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"

using namespace bitbase_test;

namespace {

constexpr int32_t KPK_BYTES = 196608 / 8;
constexpr int32_t PAWN_PAIR_BYTES = 9437184 / 8;  // KPKP, KPPK, KPPKP
constexpr int32_t KPKQ_BYTES = 786432 / 8;
constexpr int32_t KPKR_BYTES = 8388608 / 8;

struct Outcome {
  bool decided;
  int score;
};

class BitbaseProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    initHashRandoms();
    initGeometry();
    buildEvaluationTables();
  }
  void SetUp() override { bitbases = Bitbases{}; }
  void TearDown() override { bitbases = Bitbases{}; }

  // Loads a table in which every bit is `fill` except `others`.
  void install(Bitbase& target, int32_t sizeBytes, bool fill, const std::vector<int64_t>& others) {
    std::string name = dir.file("table.egb");
    writeBytes(name, encode(buildTable(sizeBytes, fill, others)));
    ASSERT_EQ(loadBitbase(name.c_str(), target), 1);
  }
  // Only bit n differs from the rest of the table.
  void installOnly(Bitbase& target, int32_t sizeBytes, int64_t n, bool value) {
    install(target, sizeBytes, !value, {n});
  }
  // A table whose set bits mean a draw: with the position's bit set the score is wiped
  // out, with it clear the score gains `value`.
  template <typename Probe>
  void expectDrawVerdicts(Bitbase& target, int32_t sizeBytes, Probe probe, const char* fen, int64_t n, int before,
                          int value) {
    installOnly(target, sizeBytes, n, true);
    Outcome draw = probe(fen, before);
    EXPECT_TRUE(draw.decided);
    EXPECT_EQ(draw.score, 0);

    installOnly(target, sizeBytes, n, false);
    Outcome win = probe(fen, before);
    EXPECT_TRUE(win.decided);
    EXPECT_EQ(win.score, before + value);
  }
  // A table too short to hold bit n.
  void installShort(Bitbase& target, int64_t n, bool fill) {
    install(target, static_cast<int32_t>(n / 8 / 64 * 64), fill, {});
  }

  ScratchDirectory dir;
};

Position fromFen(const char* fen) {
  Position position;
  clearPosition(position);
  EXPECT_TRUE(parseFen(fen, static_cast<int>(std::strlen(fen)), position)) << fen;
  return position;
}

Outcome pawnEnding(const char* fen, int score) {
  Position position = fromFen(fen);
  bool decided = probePawnEnding(position, score, kingCell(position, WHITE), kingCell(position, BLACK));
  return {decided, score};
}

Outcome pieceAgainstPawn(const Position& position, int score) {
  bool decided = probePieceAgainstPawn(position, score, kingCell(position, WHITE), kingCell(position, BLACK));
  return {decided, score};
}
Outcome pieceEnding(const char* fen, int score) { return pieceAgainstPawn(fromFen(fen), score); }

// With no table loaded every probe gives no information and leaves the score alone.
TEST_F(BitbaseProbe, NoTablesGiveNoInformation) {
  const char* pawnEndings[] = {
      "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1",      // KPK
      "8/5k2/6p1/1P6/4K3/8/8/8 w - - 0 1",    // KPKP
      "8/6k1/8/6P1/5P2/3K4/8/8 b - - 0 1",    // KPPK
      "8/3k4/2p5/2P5/6P1/4K3/8/8 w - - 0 1",  // KPPKP
  };
  for (const char* fen : pawnEndings) {
    Outcome out = pawnEnding(fen, 77);
    EXPECT_FALSE(out.decided) << fen;
    EXPECT_EQ(out.score, 77) << fen;
  }
  const char* pieceEndings[] = {
      "7k/8/1r6/8/8/8/4P3/2K5 w - - 0 1",  // KPKR
      "3k4/5P2/6K1/8/8/8/8/q7 w - - 0 1",  // KPKQ
  };
  for (const char* fen : pieceEndings) {
    Outcome out = pieceEnding(fen, -77);
    EXPECT_FALSE(out.decided) << fen;
    EXPECT_EQ(out.score, -77) << fen;
  }
}

// KPK: a set bit is a draw, a clear bit a win worth 550 to the pawn's side.
TEST_F(BitbaseProbe, KpkReadsTheBitOfThePosition) {
  struct Case {
    const char* name;
    const char* fen;
    int64_t bit;
    int value;
  };
  const Case cases[] = {
      // pawnIndex(d2) 23, White to move, defender king e6 = 20, attacker king d3 = 43.
      {"White Kd3 Pd2, Black Ke6, White to move", "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1", 193835, 550},
      {"the same with Black to move", "8/8/4k3/8/8/3K4/3P4/8 b - - 0 1", 193835 - 4096, 550},
      // Turned: the pawn on 27, attacker king 36, defender king 3.
      {"Black Kd5 Pe4, White Ke1, Black to move", "8/8/8/3k4/4p3/8/8/4K3 b - - 0 1", 94436, -550},
      // e2 folds onto d2; the kings b7 (9) and f3 (45) are mirrored to 14 and 42.
      {"White Kf3 Pe2, Black Kb7: e-pawn folded", "8/1k6/8/8/8/5K2/4P3/8 w - - 0 1", 23 * 8192 + 4096 + 14 * 64 + 42,
       550},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectDrawVerdicts(bitbases.kpk, KPK_BYTES, pawnEnding, c.fen, c.bit, 123, c.value);
    installShort(bitbases.kpk, c.bit, true);
    Outcome outside = pawnEnding(c.fen, 123);
    EXPECT_TRUE(outside.decided);
    EXPECT_EQ(outside.score, 123);
  }
}

// KPKP: a set bit means the viewing side wins. White's view is read first; Black's only
// when White's does not settle the score.
TEST_F(BitbaseProbe, KpkpAsksWhiteThenBlack) {
  const char* fen = "8/5k2/6p1/1P6/4K3/8/8/8 w - - 0 1";  // White Pb5 Ke4, Black Pg6 Kf7
  const int64_t whiteView = 2827977;
  // Turned: Black's pawn on 41 (index 17), White's pawn 38, White king 27, Black king 50.
  const int64_t blackView = 6041060;
  struct Case {
    const char* name;
    int before;
    std::vector<int64_t> setBits;
    int after;
  };
  const Case cases[] = {
      {"White wins: Black's view is not read", 40, {whiteView, blackView}, 590},
      {"White wins from -550: back to 0, then Black wins", -550, {whiteView, blackView}, -550},
      {"White wins from -550: back to 0, Black does not win", -550, {whiteView}, 0},
      {"White does not win, Black wins", 40, {blackView}, -550},
      {"neither side wins", 40, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    install(bitbases.kpkp, PAWN_PAIR_BYTES, false, c.setBits);
    Outcome out = pawnEnding(fen, c.before);
    EXPECT_TRUE(out.decided);
    EXPECT_EQ(out.score, c.after);
  }
  // A table too short for either view: a non-zero score stands, a zero score too.
  installShort(bitbases.kpkp, whiteView, true);
  for (int before : {40, 0}) {
    Outcome out = pawnEnding(fen, before);
    EXPECT_TRUE(out.decided);
    EXPECT_EQ(out.score, before);
  }
  // Only Black's view falls outside the table.
  install(bitbases.kpkp, static_cast<int32_t>(blackView / 8 / 64 * 64), false, {});
  EXPECT_EQ(pawnEnding(fen, 40).score, 0);

  // The colours swapped, Black to move: the two views trade bit numbers, so a table
  // short of 6041060 leaves only White's view outside. That settles a non-zero score; a
  // zero score still asks Black's view (2827977, set).
  const char* swapped = "8/8/8/4k3/1p6/6P1/5K2/8 b - - 0 1";
  installShort(bitbases.kpkp, 6041060, true);
  EXPECT_EQ(pawnEnding(swapped, 40).score, 40);
  Outcome out = pawnEnding(swapped, 0);
  EXPECT_TRUE(out.decided);
  EXPECT_EQ(out.score, -550);
}

// KPPK and KPPKP: a set bit is a draw; the first pawn in slot order (a-file first after
// setting up) decides the folding, and in KPPKP the pawn that blocks the defender's pawn
// is left out of the index.
TEST_F(BitbaseProbe, TwoPawnTablesReadTheBitOfThePosition) {
  struct Case {
    const char* name;
    Bitbase* table;
    const char* fen;
    int64_t bit;
    int value;
  };
  const Case cases[] = {
      // f4 folds to c4 (index 14), g5 to b5 (25 - 8 = 17); kings g7 -> 9, d3 -> 44.
      {"KPPK: White Kd3 Pf4 Pg5, Black Kg7, Black to move", &bitbases.kppk, "8/6k1/8/6P1/5P2/3K4/8/8 b - - 0 1",
       3458264, 550},
      // Turned: b4 -> g5 folds to b5 (index 9), c3 -> f6 to c6 (18 - 8 = 10), kings h1 -> 7,
      // f6 -> 45.
      {"KPPK: Black Kf6 Pb4 Pc3, White Kh1, Black to move", &bitbases.kppk, "8/8/5k2/8/1p6/2p5/8/7K b - - 0 1", 2040795,
       -550},
      // c5 blocks c6, so g4 is the free pawn and folds everything.
      {"KPPKP: White Ke3 Pc5 Pg4, Black Kd7 Pc6, White to move", &bitbases.kppkp, "8/3k4/2p5/2P5/6P1/4K3/8/8 w - - 0 1",
       2664023, 500},
      {"KPPKP: Black Ke6 Pb5 Pf4, White Kd2 Pf3, Black to move", &bitbases.kppkp, "8/8/4k3/1p6/5p2/5P2/3K4/8 b - - 0 1",
       2663897, -500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectDrawVerdicts(*c.table, PAWN_PAIR_BYTES, pawnEnding, c.fen, c.bit, 60, c.value);
    *c.table = Bitbase{};
  }
}

// Without a blocked defender pawn the KPPKP table does not apply and the pawn-ending
// rules go on; likewise a position whose table is not loaded.
TEST_F(BitbaseProbe, UncoveredPawnEndingsAreLeftToTheEvaluation) {
  install(bitbases.kppkp, PAWN_PAIR_BYTES, true, {});
  install(bitbases.kpkp, PAWN_PAIR_BYTES, true, {});
  const char* fens[] = {
      "8/3k4/2p5/8/2P3P1/4K3/8/8 w - - 0 1",  // c6 not blocked (White pawn on c4)
      "8/3k4/8/3p4/2P3P1/4K3/8/8 w - - 0 1",  // d5 is free beside c4
      "8/2P5/2p1k3/8/6P1/4K3/8/8 w - - 0 1",  // c7 stands behind c6, not in front of it
      "8/8/4k3/8/8/3K4/3P4/8 w - - 0 1",      // KPK without its table
      "8/8/4k3/8/8/3K4/2PPP3/8 w - - 0 1",    // three pawns against none
  };
  for (const char* fen : fens) {
    Outcome out = pawnEnding(fen, 35);
    EXPECT_FALSE(out.decided) << fen;
    EXPECT_EQ(out.score, 35) << fen;
  }
}

// KPKR: a set bit is a draw, anything else counts 200 for the rook. A pawn on its second
// or third rank is first pushed to the fourth when its side is to move.
TEST_F(BitbaseProbe, KpkrPushesBackwardPawnsAndReadsTheBit) {
  // White Kc1, Black Kh8 Rb6. The pawn on e4 folds to d4 (index 15), kings c1 -> 61,
  // h8 -> 0, rook b6 -> 22, Black to move.
  const int64_t pawnOnE4 = 8056854;
  struct Case {
    const char* name;
    const char* fen;
    int64_t bit;  // -1: decided without reading the table
    int value;
  };
  const Case cases[] = {
      {"e2, White to move: pushed to e4", "7k/8/1r6/8/8/8/4P3/2K5 w - - 0 1", pawnOnE4, -200},
      {"e3, White to move: pushed to e4", "7k/8/1r6/8/8/4P3/8/2K5 w - - 0 1", pawnOnE4, -200},
      {"e4, Black to move", "7k/8/1r6/8/4P3/8/8/2K5 b - - 0 1", pawnOnE4, -200},
      {"b5, White to move", "7k/8/1r6/1P6/8/8/8/2K5 w - - 0 1", 7705041, -200},
      {"Black Pd4 Kf5 against White Kb2 Rh3, Black to move", "8/8/8/5k2/3p4/7R/1K6/8 b - - 0 1", 4960855, 200},
      {"e3, Black to move: not pushed", "7k/8/1r6/8/8/4P3/8/2K5 b - - 0 1", -1, -200},
      {"e2, the rook on e3", "7k/8/8/8/8/4r3/4P3/2K5 w - - 0 1", -1, -200},
      {"e2, the Black king on e4", "8/8/1r6/8/4k3/8/4P3/2K5 w - - 0 1", -1, -200},
      {"e2, the White king on e4", "7k/8/1r6/8/4K3/8/4P3/8 w - - 0 1", -1, -200},
      {"Black d7, the Black king on d6", "8/3p4/3k4/8/8/8/1K6/7R b - - 0 1", -1, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bit < 0) {
      install(bitbases.kpkr, KPKR_BYTES, true, {});  // a read would call it a draw
      Outcome out = pieceEnding(c.fen, 30);
      EXPECT_TRUE(out.decided);
      EXPECT_EQ(out.score, 30 + c.value);
      continue;
    }
    expectDrawVerdicts(bitbases.kpkr, KPKR_BYTES, pieceEnding, c.fen, c.bit, 30, c.value);
  }
}

// The rook is looked up in the queen-side rook slot, else the king-side one.
TEST_F(BitbaseProbe, KpkrFindsTheRookInEitherRookSlot) {
  Position position = fromFen("7k/8/1r6/1P6/8/8/8/2K5 w - - 0 1");
  ASSERT_NE(position.blackList[QUEENSIDE_ROOK_SLOT], EMPTY_SLOT);
  position.blackList[KINGSIDE_ROOK_SLOT] = position.blackList[QUEENSIDE_ROOK_SLOT];
  position.blackList[QUEENSIDE_ROOK_SLOT] = EMPTY_SLOT;
  installOnly(bitbases.kpkr, KPKR_BYTES, 7705041, true);
  Outcome out = pieceAgainstPawn(position, 30);
  EXPECT_TRUE(out.decided);
  EXPECT_EQ(out.score, 0);
}

// KPKQ: only a pawn on the seventh or sixth rank on the a-, c-, f- or h-file with its
// king on ranks 8 to 6 is covered; a set bit there shrinks the score to 3/64. Every other
// such position is still decided, with the score left alone.
TEST_F(BitbaseProbe, KpkqShrinksDrawnPositions) {
  struct Case {
    const char* name;
    const char* fen;
    int64_t bit;  // -1: not covered
  };
  const Case cases[] = {
      // f7 folds to c7 (g = 1), king g6 -> 17, defender d8 -> 4, queen a1 -> 63.
      {"White Kg6 Pf7, Black Kd8 Qa1, White to move", "3k4/5P2/6K1/8/8/8/8/q7 w - - 0 1", 569663},
      {"the same, Black to move", "3k4/5P2/6K1/8/8/8/8/q7 b - - 0 1", 565567},
      {"Black Kb3 Pc2, White Kh5 Qh8, Black to move", "7Q/8/8/7K/8/1k6/2p5/8 b - - 0 1", 571903},
      {"pawn on e7", "8/4P1k1/1K6/8/8/8/8/q7 w - - 0 1", -1},
      {"king on the fifth rank", "3k4/5P2/8/6K1/8/8/8/q7 w - - 0 1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bit < 0) {
      install(bitbases.kpkq, KPKQ_BYTES, true, {});
      Outcome out = pieceEnding(c.fen, 640);
      EXPECT_TRUE(out.decided);
      EXPECT_EQ(out.score, 640);
      continue;
    }
    installOnly(bitbases.kpkq, KPKQ_BYTES, c.bit, true);
    for (int before : {640, -100}) {
      Outcome draw = pieceEnding(c.fen, before);
      EXPECT_TRUE(draw.decided);
      EXPECT_EQ(draw.score, before == 640 ? 30 : -6);  // (s >> 6) + (s >> 5)
    }
    installOnly(bitbases.kpkq, KPKQ_BYTES, c.bit, false);
    Outcome kept = pieceEnding(c.fen, 640);
    EXPECT_TRUE(kept.decided);
    EXPECT_EQ(kept.score, 640);
  }
}

// A rook table does not answer for a queen, nor a queen table for a rook, nor either for
// positions with more material.
TEST_F(BitbaseProbe, PieceTablesMatchTheirMaterialOnly) {
  install(bitbases.kpkr, KPKR_BYTES, true, {});
  EXPECT_FALSE(pieceEnding("3k4/5P2/6K1/8/8/8/8/q7 w - - 0 1", 50).decided);
  bitbases.kpkr = Bitbase{};
  install(bitbases.kpkq, KPKQ_BYTES, true, {});
  const char* fens[] = {
      "7k/8/1r6/1P6/8/8/8/2K5 w - - 0 1",   // a rook
      "3k4/5P2/6K1/8/8/8/7p/q7 w - - 0 1",  // the queen side has a pawn too
      "3k4/5P2/6K1/8/8/8/P7/q7 w - - 0 1",  // two pawns
      "3k4/5P2/6K1/8/8/8/8/q6N w - - 0 1",  // the pawn side has a knight
  };
  for (const char* fen : fens) {
    Outcome out = pieceEnding(fen, 50);
    EXPECT_FALSE(out.decided) << fen;
    EXPECT_EQ(out.score, 50) << fen;
  }
}

}  // namespace
