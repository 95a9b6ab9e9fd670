#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "movegen/fen.h"
#include "movegen/generate.h"
#include "support.h"

namespace {
std::string fenOf(const Position& p) {
  char text[96];
  writeFen(p, text);
  return text;
}
}  // namespace

TEST(Fen, StartPositionRoundTrip) {
  initTables();
  Position p;
  setStartPosition(p);
  EXPECT_EQ(p.sideToMove, WHITE);
  EXPECT_EQ(p.ply, 1);
  EXPECT_EQ(p.whiteCastle, 0);
  EXPECT_EQ(p.blackCastle, 0);
  EXPECT_EQ(fenOf(p), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

TEST(Fen, FieldsAfterTheBoard) {
  Position black = positionFrom("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
  EXPECT_EQ(black.sideToMove, BLACK);
  EXPECT_EQ(black.ply, 2);
  Position rights = positionFrom("r3k2r/8/8/8/8/8/8/R3K2R w Qk -");
  EXPECT_EQ(rights.whiteCastle, 2);
  EXPECT_EQ(rights.blackCastle, 1);
  EXPECT_EQ(fenOf(rights), "r3k2r/8/8/8/8/8/8/R3K2R w Qk -");
  Position shortRanks = positionFrom("4k3/7/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(shortRanks.blackList[KING_SLOT], cellNamed("e8"));
  // The move list after a FEN is never read as FEN fields.
  Position withMoves = positionFrom("4k3/8/8/8/8/8/8/4K3 w - - moves e1e2");
  EXPECT_EQ(withMoves.sideToMove, WHITE);
}

TEST(Fen, BlackOnlyCastlingField) {
  Position p = positionFrom("r3k2r/8/8/8/8/8/8/4K3 w kq - 0 1");
  EXPECT_EQ(p.whiteCastle, 3);
  EXPECT_EQ(fenOf(p), "r3k2r/8/8/8/8/8/8/4K3 w kq -");
}

// The reader hands the castling files back with the position; a rejected FEN leaves them
// as they were.
TEST(Fen, ShredderLettersNameTheChess960Files) {
  initTables();
  const char* fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1";
  Position p;
  CastlingFiles files;
  ASSERT_TRUE(parseFen(fen, static_cast<int>(std::strlen(fen)), p, &files));
  EXPECT_EQ(p.whiteCastle, 0);
  EXPECT_EQ(p.blackCastle, 0);
  EXPECT_EQ(files.queensideRook, 0);
  EXPECT_EQ(files.king, 4);
  EXPECT_EQ(files.kingsideRook, 7);
  const char* standard = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  ASSERT_TRUE(parseFen(standard, static_cast<int>(std::strlen(standard)), p, &files));
  EXPECT_EQ(files.king, -1) << "K, Q, k and q name no file";
  files = CastlingFiles{1, 2, 3};
  EXPECT_FALSE(parseFen("8/8 w - -", 9, p, &files));
  EXPECT_EQ(files.king, 2);
}

struct BadFen {
  const char* name;
  const char* fen;
};

class RejectedFen : public ::testing::TestWithParam<BadFen> {};

TEST_P(RejectedFen, LeavesThePositionUntouched) {
  initTables();
  Position p;
  setStartPosition(p);
  Position before = p;
  const char* fen = GetParam().fen;
  EXPECT_FALSE(parseFen(fen, static_cast<int>(std::strlen(fen)), p)) << fen;
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fen, RejectedFen,
    ::testing::Values(BadFen{"NoKings", "8/8/8/8/8/8/8/8 w - -"}, BadFen{"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -"},
                      BadFen{"SevenRanks", "4k3/8/8/8/8/8/4K3 w - -"}, BadFen{"NoSide", "4k3/8/8/8/8/8/8/4K3"},
                      BadFen{"SideToMoveGivesCheck", "4k3/8/8/8/8/8/8/4R1K1 w - -"},
                      BadFen{"KingsSideBySide", "8/8/8/3kK3/8/8/8/8 w - -"}, BadFen{"Empty", ""},
                      BadFen{"TooLongRank", "4k3/8/8/8/8/8/8/4K3p w - -"},
                      BadFen{"NineSquaresInARank", "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
                      BadFen{"WrongLetter", "4k3/8/8/8/8/8/8/4KX2 w - -"},
                      BadFen{"WrongDigit", "4k3/8/9/8/8/8/8/4K3 w - -"}, BadFen{"Garbage", "hello world"},
                      BadFen{"BadSide", "4k3/8/8/8/8/8/8/4K3 x - -"}),
    [](const ::testing::TestParamInfo<BadFen>& info) { return std::string(info.param.name); });

// Rooks take castling slots in reading order. The castling slots must end up holding the
// rooks the castling rights refer to, or a legal castling is never generated.
TEST(Fen, CastlingSlotsHoldTheCastlingRooks) {
  struct Case {
    const char* fen;
    bool white;
    int queensideRook, kingsideRook;  // cells, or EMPTY_SLOT
  };
  const Case cases[] = {
      {"4k3/8/8/7R/8/8/8/R3K3 w Q - 0 1", true, cellNamed("a1"), EMPTY_SLOT},
      {"r3k3/8/8/8/7r/8/8/4K3 b q - 0 1", false, cellNamed("a8"), EMPTY_SLOT},
      {"4k3/8/8/R7/8/8/8/4K2R w K - 0 1", true, EMPTY_SLOT, cellNamed("h1")},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, cellNamed("a1"), cellNamed("h1")},
      // Chess960: the named file wins over reading order; the outermost rook for K/Q.
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", true, cellNamed("b1"), cellNamed("g1")},
      {"4k3/8/8/8/8/8/8/RR2K1RR w KQ - 0 1", true, cellNamed("a1"), cellNamed("h1")},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    const uint8_t* list = c.white ? p.whiteList : p.blackList;
    if (c.queensideRook != EMPTY_SLOT) {
      EXPECT_EQ(list[QUEENSIDE_ROOK_SLOT], c.queensideRook) << c.fen;
    }
    if (c.kingsideRook != EMPTY_SLOT) {
      EXPECT_EQ(list[KINGSIDE_ROOK_SLOT], c.kingsideRook) << c.fen;
    }
    EXPECT_TRUE(positionIsConsistent(p)) << c.fen;
  }
}

// Written back, a right names its rook by file when another rook stands further out on
// that side, so that the FEN read again gives the right to the same rook.
TEST(Fen, WrittenRightsKeepTheirRooks) {
  struct Case {
    const char* fen;
    const char* written;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/RR2K1RR w KQ - 0 1", "4k3/8/8/8/8/8/8/RR2K1RR w KQ -"},
      {"4k3/8/8/8/8/8/8/RR2K1RR w BG - 0 1", "4k3/8/8/8/8/8/8/RR2K1RR w GB -"},
      {"4k3/8/8/8/8/8/8/RR2K1RR w AG - 0 1", "4k3/8/8/8/8/8/8/RR2K1RR w GQ -"},
      {"rr2k2r/8/8/8/8/8/8/4K3 b kb - 0 1", "rr2k2r/8/8/8/8/8/8/4K3 b kb -"},
      {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq -"},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    std::string written = fenOf(p);
    EXPECT_EQ(written, c.written) << c.fen;
    Position again = positionFrom(written);
    EXPECT_TRUE(positionsEqual(again, p)) << c.fen;
  }
}

TEST(Fen, RightsWithoutTheirRookOrKingAreDropped) {
  Position noRook = positionFrom("4k3/8/8/8/8/8/8/4K3 w KQ - 0 1");
  EXPECT_EQ(noRook.whiteCastle, 3);
  Position kingOffRank = positionFrom("4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1");
  EXPECT_EQ(kingOffRank.whiteCastle, 3);
  MoveList list;
  generateMoves(list, kingOffRank, WHITE);
  forEachGenerated(list, [](Move m) { EXPECT_FALSE(isCastling(m)); });
}

// An en-passant field is only real when a pawn that just made a double step stands
// beyond it; anything else would let a capture remove an unrelated piece.
TEST(Fen, EnPassantFieldNeedsThePawnThatMadeTheDoubleStep) {
  struct Case {
    const char* fen;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", cellNamed("e3")},
      {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", NO_SQUARE},    // no pawn on e4
      {"4k3/8/8/8/4p3/8/8/4K3 b - e3 0 1", NO_SQUARE},  // the pawn is Black's
      {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", NO_SQUARE},  // White moved last? no: White to move
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", cellNamed("d6")},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", NO_SQUARE},    // wrong rank
      {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6 0 1", NO_SQUARE},  // the passed-over cell is occupied
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    EXPECT_EQ(p.epSquare, c.expected) << c.fen;
  }
}
