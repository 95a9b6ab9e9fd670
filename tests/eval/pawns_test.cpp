// The pawn-structure entry: flags, file masks, doubled, isolated, backward and passed
// pawns.

#include "eval_fixture.h"

namespace {

TEST(PawnStructure, OutsidePawnsOnBothWings) {
  PawnEntry e = freshEntry(fenPosition("4k3/5ppp/8/8/8/8/PPP5/4K3 w - - 0 1"));
  const uint16_t expected = WHITE_OUTSIDE | WHITE_FAR_OUTSIDE | BLACK_OUTSIDE | BLACK_FAR_OUTSIDE |
                            WHITE_PAWN_ON_SECOND | BLACK_PAWN_ON_SEVENTH;
  EXPECT_EQ(e.flags, expected);
  EXPECT_EQ(e.minFile, 1);
  EXPECT_EQ(e.maxFile, 8);
  EXPECT_EQ(e.whiteFiles, 0x07);
  EXPECT_EQ(e.blackFiles, 0xE0);
}

TEST(PawnStructure, RookFileFlags) {
  struct Case {
    const char* name;
    const char* fen;
    uint16_t set, clear;
  };
  const Case cases[] = {
      {"a side without pawns has all of them on both rook files", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1",
       BLACK_ALL_A_FILE | BLACK_ALL_H_FILE, WHITE_ALL_A_FILE | WHITE_ALL_H_FILE},
      {"doubled a-pawns", "4k3/7p/8/8/8/P7/P7/4K3 w - - 0 1", WHITE_ALL_A_FILE | BLACK_ALL_H_FILE,
       WHITE_ALL_H_FILE | BLACK_ALL_A_FILE},
      {"a pawn two files beyond the enemy pawns", "4k3/8/4p3/8/8/2P1P3/8/4K3 w - - 0 1", WHITE_OUTSIDE,
       WHITE_FAR_OUTSIDE | BLACK_OUTSIDE | WHITE_PAWN_ON_SECOND},
  };
  for (const Case& c : cases) {
    PawnEntry e = freshEntry(fenPosition(c.fen));
    EXPECT_EQ(e.flags & c.set, c.set) << c.name;
    EXPECT_EQ(e.flags & c.clear, 0) << c.name;
  }
}

TEST(PawnStructure, DoubledIsolatedPawns) {
  PawnEntry e = freshEntry(fenPosition("4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1"));
  // Doubled -12, one island -5, both isolated (-13 each) on a file without enemy pawns
  // (-6 each); only the front pawn is passed (+22).
  EXPECT_EQ(e.structureScore, -12 - 5 - 13 - 6 - 13 - 6 + 22);
  EXPECT_EQ(e.whitePassers[0], cellAt("d3"));
  EXPECT_EQ(e.whitePassers[1], 0);
  EXPECT_EQ(e.whiteWeakFiles, 0x08);
}

TEST(PawnStructure, PassersWithEnemyPawnsBehindThem) {
  // White's passer with an enemy pawn behind it counts fully, Black's is halved; the
  // isolated and island terms cancel.
  const EvalCase cases[] = {
      {"white e6 (60) against black e2 (85 halved)", "4k3/8/4P3/8/8/8/4p3/4K3 w - - 0 1", 60 - 42},
      {"white e7 (85) against black e3 (60 halved)", "4k3/4P3/8/8/8/4p3/8/4K3 w - - 0 1", 85 - 30},
  };
  for (const EvalCase& c : cases) {
    PawnEntry e = freshEntry(fenPosition(c.fen));
    EXPECT_EQ(e.structureScore, c.expected) << c;
    EXPECT_EQ(e.whitePassers[0] != 0 && e.blackPassers[0] != 0, true) << c;
  }
}

TEST(PawnStructure, ConnectedPassers) {
  PawnEntry e = freshEntry(fenPosition("4k3/8/4P3/3P4/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(e.passerScore, 18 + 32);
  EXPECT_EQ(e.whitePassers[0], cellAt("d5"));
  EXPECT_EQ(e.whitePassers[1], cellAt("e6"));
  PawnEntry apart = freshEntry(fenPosition("4k3/8/4P3/8/2P5/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(apart.passerScore, 0);
}

TEST(PawnStructure, BackwardPawnAndPasserTogether) {
  // c4 is a free passer (+34) connected to d3 (+5); d3 is backward, its stop cell
  // guarded by e5 (-10), on a file without enemy pawns (-6); e5 is isolated (+18) on a
  // file without White pawns (+6); one island each (-5, +5).
  PawnEntry e = freshEntry(fenPosition("4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1"));
  EXPECT_EQ(e.structureScore, -5 + 34 - 10 - 6 + 18 + 6 + 5);
  EXPECT_EQ(e.passerScore, 5);
  EXPECT_EQ(e.whiteWeakFiles, 0x08);
  EXPECT_EQ(e.blackWeakFiles, 0x10);
  EXPECT_EQ(e.whitePassers[0], cellAt("c4"));
  EXPECT_EQ(e.blackPassers[0], 0);
  EXPECT_EQ(e.endgameScore, 13 + 7 - 13);
  EXPECT_EQ(e.shelterScore[0], 10 + 12 - 25);
  // Without the guard on e5 the backward pawn is not held back.
  PawnEntry unguarded = freshEntry(fenPosition("4k3/8/4p3/8/2P5/3P4/8/4K3 w - - 0 1"));
  EXPECT_EQ(unguarded.whiteWeakFiles, 0x08);
  EXPECT_EQ(unguarded.structureScore, -5 + 34 - 6 + 13 + 6 + 5);
}

TEST(PawnStructure, EntryIsStoredInItsSlot) {
  Position p = fenPosition("4k3/8/4p3/8/2P5/3P4/8/4K3 w - - 0 1");
  PawnEntry e = freshEntry(p);
  EXPECT_EQ(e.key, p.pawnKey);
  clearPawnCache(testPawnCache());
  evaluate(p, -30000, 30000, testPawnCache());
  EXPECT_EQ(pawnCacheSlot(testPawnCache(), p.pawnKey).key, p.pawnKey);
  EXPECT_EQ(pawnCacheSlot(testPawnCache(), p.pawnKey).structureScore, e.structureScore);
}

}  // namespace
