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
  const char* problem;  // what the reader says is wrong
};

class RejectedFen : public ::testing::TestWithParam<BadFen> {};

TEST_P(RejectedFen, LeavesThePositionUntouchedAndSaysWhy) {
  initTables();
  Position p;
  setStartPosition(p);
  Position before = p;
  const char* fen = GetParam().fen;
  EXPECT_FALSE(parseFen(fen, static_cast<int>(std::strlen(fen)), p)) << fen;
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
  FenReading reading;
  EXPECT_FALSE(readFen(fen, static_cast<int>(std::strlen(fen)), p, reading));
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
  EXPECT_STREQ(reading.problem, GetParam().problem) << fen;
}

INSTANTIATE_TEST_SUITE_P(
    Fen, RejectedFen,
    ::testing::Values(
        BadFen{"NoKings", "8/8/8/8/8/8/8/8 w - -", "White has no king"},
        BadFen{"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - -", "Black has no king"},
        BadFen{"SevenRanks", "4k3/8/8/8/8/8/4K3 w - -",
               "the board stops at rank 2: it needs eight ranks, from 8 down to 1, split by '/'"},
        BadFen{"NoSide", "4k3/8/8/8/8/8/8/4K3", "the side to move is missing: after the board comes w or b"},
        BadFen{"SideToMoveGivesCheck", "4k3/8/8/8/8/8/8/4R1K1 w - -",
               "Black is in check with White to move: its king could be taken"},
        BadFen{"KingsSideBySide", "8/8/8/3kK3/8/8/8/8 b - -",
               "White is in check with Black to move: its king could be taken"},
        BadFen{"Empty", "", "the FEN is empty"},
        BadFen{"TooLongRank", "4k3/8/8/8/8/8/8/4K3p w - -", "rank 1 has more than eight squares"},
        BadFen{"NineSquaresInARank", "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
               "rank 8 has more than eight squares"},
        BadFen{"WrongLetter", "4k3/8/8/8/8/8/8/4KX2 w - -",
               "rank 1: 'X' is neither a piece letter (KQRBNP, kqrbnp) nor a count of empty squares (1 to 8)"},
        BadFen{"WrongDigit", "4k3/8/9/8/8/8/8/4K3 w - -",
               "rank 6: '9' is neither a piece letter (KQRBNP, kqrbnp) nor a count of empty squares (1 to 8)"},
        BadFen{"Garbage", "hello world",
               "rank 8: 'h' is neither a piece letter (KQRBNP, kqrbnp) nor a count of empty squares (1 to 8)"},
        BadFen{"BadSide", "4k3/8/8/8/8/8/8/4K3 x - -", "the side to move (the second field) must be w or b"},
        BadFen{"PawnOnTheLastRank", "4k2P/8/8/8/8/8/8/4K3 w - -",
               "a white pawn on h8: pawns never stand on the first or last rank"},
        BadFen{"TwoKings", "4k3/8/8/8/8/8/8/4K2K w - -", "a second white king, on h1"},
        BadFen{"TooManyQueens", "4k3/8/8/8/8/8/qqqqqqqq/qqq1K3 w - -",
               "too many black pieces: there is no room for the q on b1"}),
    [](const ::testing::TestParamInfo<BadFen>& info) { return std::string(info.param.name); });

// The move counters come back as written, clamped; a missing or unreadable one keeps its
// default, and the position is the same whatever they say.
TEST(Fen, MoveCountersAreReadAsWritten) {
  initTables();
  struct Case {
    const char* fen;
    int halfmoves, fullmoves;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 99 80", 99, 80},
      {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", 0, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - -", 0, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 12", 12, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - x y", 0, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 3 0", 3, 1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 123456789 99999999999", MAX_FEN_COUNTER, MAX_FEN_COUNTER},
      {"4k3/8/8/8/8/8/8/4K3 w - - 5 40 moves e1e2", 5, 40},
  };
  for (const Case& c : cases) {
    Position p;
    FenReading reading;
    ASSERT_TRUE(readFen(c.fen, static_cast<int>(std::strlen(c.fen)), p, reading)) << c.fen;
    EXPECT_EQ(reading.halfmoveClock, c.halfmoves) << c.fen;
    EXPECT_EQ(reading.fullmoveNumber, c.fullmoves) << c.fen;
    EXPECT_STREQ(reading.problem, "");
    std::string withoutCounters(c.fen, 25);  // the board, the side, castling and en passant
    EXPECT_TRUE(positionsEqual(p, positionFrom(withoutCounters))) << c.fen;
  }
}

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
