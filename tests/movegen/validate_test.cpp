#include <gtest/gtest.h>

#include "movegen/legal.h"
#include "movegen/make_move.h"
#include "movegen/validate.h"
#include "support.h"

namespace {
struct Played {
  int result, from, to;
};

Played apply(Position& p, int fromFile, int fromRow, int toFile, int toRow, int pieceCode = 0, int promotion = QUEEN) {
  Played out{0, -1, -1};
  Move played = NO_MOVE;
  out.result =
      applyCoordinateMove(p, MoveQuery{fromFile, fromRow, toFile, toRow, pieceCode, promotion}, played) ? 1 : 0;
  if (out.result == 1) {
    out.from = moveFrom(played);
    out.to = moveTo(played);
  }
  return out;
}
int fileOfName(const char* s) { return s[0] - 'a'; }
int rowOfName(const char* s) { return '8' - s[1]; }
Played applyText(Position& p, const char* from, const char* to, int promotion = QUEEN) {
  return apply(p, fileOfName(from), rowOfName(from), fileOfName(to), rowOfName(to), 0, promotion);
}
}  // namespace

TEST(Validate, KingTwoFilesIsCastling) {
  Position p = positionFrom("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  Played played = applyText(p, "e1", "g1");
  EXPECT_EQ(played.result, 1);
  EXPECT_EQ(played.from, CASTLE_WHITE_SHORT);
  EXPECT_EQ(played.to, 98);
  EXPECT_EQ(p.board[cellNamed("g1")], WHITE_KING);
  EXPECT_EQ(p.board[cellNamed("f1")], WHITE_ROOK);
}

TEST(Validate, Chess960CastlingByCode) {
  Position p = positionFrom("1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1");
  Played played = apply(p, CASTLE_WHITE_LONG, 0, 94, 0);
  EXPECT_EQ(played.result, 1);
  EXPECT_EQ(p.board[cellNamed("c1")], WHITE_KING);
  EXPECT_EQ(p.board[cellNamed("d1")], WHITE_ROOK);
  EXPECT_EQ(p.board[cellNamed("b1")], EMPTY);
}

TEST(Validate, Chess960QueenSideCastlingBesideAShieldedCorner) {
  // The bishop on b1 keeps the queen in the corner away from c1.
  Position p = positionFrom("4k3/8/8/8/8/8/8/qBRK4 w C - 0 1");
  Played played = apply(p, CASTLE_WHITE_LONG, 0, 94, 0);
  EXPECT_EQ(played.result, 1);
  EXPECT_EQ(p.board[cellNamed("c1")], WHITE_KING);
  EXPECT_EQ(p.board[cellNamed("d1")], WHITE_ROOK);
  EXPECT_EQ(p.board[cellNamed("b1")], WHITE_BISHOP);
}

TEST(Validate, RejectedMovesChangeNothing) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"pinned piece", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2", "c3"},
      {"castling out of check", "4k3/8/8/8/8/8/4r3/4K2R w K - 0 1", "e1", "g1"},
      {"castling without the right", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1", "g1"},
      {"no piece there", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d2", "d4"},
      {"enemy piece", "4k3/3p4/8/8/8/8/8/4K3 w - - 0 1", "d7", "d5"},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    Position before = p;
    EXPECT_EQ(applyText(p, c.from, c.to).result, 0) << c.name;
    EXPECT_TRUE(positionsEqual(before, p)) << c.name;
  }
}

TEST(Validate, PromotionPieceIsTheOneAskedFor) {
  Position p = positionFrom("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(applyText(p, "e7", "e8", KNIGHT).result, 1);
  EXPECT_EQ(p.board[cellNamed("e8")], WHITE_KNIGHT);
}

TEST(Validate, PartialDescriptionsTakeTheLastFittingMove) {
  // Both knights reach d2. Read from a8 to h1, the f3 knight takes slot 8 and the b1
  // knight slot 9, so with only the piece and destination given the b1 knight moves.
  Position p = positionFrom("4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1");
  EXPECT_EQ(apply(p, -1, -1, 3, 6, WHITE_KNIGHT).from, cellNamed("b1"));
  // With the file of origin given, the f3 knight moves; with its rank, too.
  Position q = positionFrom("4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1");
  EXPECT_EQ(apply(q, 5, -1, 3, 6, WHITE_KNIGHT).from, cellNamed("f3"));
  Position r = positionFrom("4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1");
  EXPECT_EQ(apply(r, -1, 5, 3, 6, WHITE_KNIGHT).from, cellNamed("f3"));
}

TEST(Validate, EvenTradesAreRemembered) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3", "d5", cellNamed("d5")},
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 0},
      {"4k3/8/8/3n4/8/8/8/3QK3 w - - 0 1", "d1", "d5", 0},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    Position before = p;
    Played played = applyText(p, c.from, c.to);
    ASSERT_EQ(played.result, 1);
    EXPECT_EQ(tradeCellOf(before, makeMoveWord(played.from, played.to, 0, 0)), c.expected) << c.fen;
  }
}

// A move word kept from another position (the last search's line, a hash entry) may name
// the moving piece by another slot of the piece list. Found legal here, it must come back
// with this position's slot, or making it corrupts the list.
TEST(Validate, ALegalMoveFoundFromAnotherPositionsWordIsSafeToMake) {
  Position p = positionFrom("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  Move generated = generatedLegalMove(p, makeMoveWord(cellNamed("e5"), cellNamed("f7"), 3, 0));
  ASSERT_NE(generated, NO_MOVE);
  for (int slot = 0; slot < 16; ++slot) {
    Move stale = withSlot(generated, slot) | CHECK_MARK;
    Move found = findLegalMove(p, stale);
    ASSERT_NE(found, NO_MOVE) << slot;
    EXPECT_EQ(moveSlot(found), moveSlot(generated)) << slot;
    EXPECT_TRUE(found & CHECK_MARK) << "the word's marks stay";
    Position after = p;
    uint32_t changed, old;
    makeMove(found, after, changed, old, QUEEN);
    EXPECT_TRUE(positionIsConsistent(after)) << slot;
  }
}
