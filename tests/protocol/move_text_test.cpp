// Moves written in both protocols' styles and read back from every form interfaces use.

#include "protocol/move_text.h"

#include <gtest/gtest.h>

#include "movegen/fen.h"
#include "movegen/validate.h"
#include "protocol_support.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/worker.h"

namespace {

// Builds a non-castling move word from two cell names. The promotion codes the tests pair with
// letters are 3 for a queen, 2 for a rook and 1 for a knight; a bishop is 0, the same as no
// promotion. Many plain pawn steps below carry 3 as well, so the code alone does not say that a
// move promotes.
Move ordinary(const char* from, const char* to, int promotion = 0) {
  return makeMoveWord(cellNamed(from), cellNamed(to), promotion, 0);
}

// The castling style the moves are written in: a standard game's files unless a test
// sets others.
class MoveText : public ::testing::Test {
 protected:
  // The tables must stand before any position is set up or move formatted. Files count from 0 for
  // the a-file, so 0, 4, 7 are rooks on a and h and the king on e.
  void SetUp() override {
    initTables();
    setFiles(0, 4, 7);
  }
  // Replaces all three files at once and leaves the chess960 flag as it was; -1 stands for a file
  // that is not known.
  void setFiles(int queenside, int king, int kingside) { castling.files = CastlingFiles{queenside, king, kingside}; }
  // Formats with the fixture's current castling style, so a test calls setFiles first. The
  // returned string is a copy, which outlives the local buffer.
  std::string format(Move move, MoveStyle style) {
    char text[MOVE_TEXT_SIZE];
    formatMove(move, text, style, castling);
    return text;
  }
  CastlingStyle castling;
};

TEST_F(MoveText, OrdinaryMovesAndPromotionsInBothStyles) {
  struct Case {
    const char* name;
    Move move;
    const char* uci;
    const char* winboard;
  };
  // The trailing blanks are part of the expected text: one after a UCI move, two after a WinBoard
  // move. The e2e4 row carries promotion code 3 and still gets no letter, because the pawn does
  // not reach the last rank.
  const Case cases[] = {
      {"pawn step", ordinary("e2", "e4", 3), "e2e4 ", "e2e4  "},
      {"knight move", ordinary("g1", "f3"), "g1f3 ", "g1f3  "},
      {"capture with check", ordinary("d4", "e5") | CAPTURE_MARK | CHECK_MARK, "d4e5 ", "d4xe5+  "},
      {"queen promotion", ordinary("e7", "e8", 3), "e7e8q ", "e7e8Q  "},
      {"knight promotion", ordinary("e7", "e8", 1), "e7e8n ", "e7e8N  "},
      {"rook promotion", ordinary("a2", "a1", 2), "a2a1r ", "a2a1R  "},
      {"bishop promotion: no letter", ordinary("e7", "e8", 0), "e7e8 ", "e7e8  "},
      {"rook to the back rank: no letter", ordinary("a1", "a8", 0), "a1a8 ", "a1a8  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c.move, UCI_STYLE), c.uci) << c.name;
    EXPECT_EQ(format(c.move, WINBOARD_STYLE), c.winboard) << c.name;
  }
}

// The engine's own move line in WinBoard: coordinates only, since some interfaces read
// no other notation. A promotion names its piece in lower case (a bishop too); castling
// is the king's two-square move, in Fischer Random O-O or O-O-O.
TEST_F(MoveText, WinBoardMovesAreCoordinates) {
  // A castling word holds a castling code in place of the from cell. Its target goes with the
  // code: 98 and 94 for White's short and long castling, 28 and 24 for Black's, as the parser
  // cases below also expect.
  Move whiteShort = makeMoveWord(CASTLE_WHITE_SHORT, 98, 0, 15), blackLong = makeMoveWord(CASTLE_BLACK_LONG, 24, 0, 15);
  struct Case {
    const char* name;
    Move move;
    int promotion;
    bool fischerRandom;
    const char* text;
  };
  // The promoted piece is passed beside the move, since the word cannot tell a bishop promotion
  // from none: b7a8 with code 0 becomes b7a8b only through BISHOP. Capture and check marks in the
  // word leave no trace in the text.
  const Case cases[] = {
      {"pawn step", ordinary("e2", "e4", 3), 0, false, "e2e4"},
      {"capture with check", ordinary("d4", "e5") | CAPTURE_MARK | CHECK_MARK, 0, false, "d4e5"},
      {"queen promotion", ordinary("e7", "e8", 3), QUEEN, false, "e7e8q"},
      {"knight promotion", ordinary("a2", "a1", 1), KNIGHT, false, "a2a1n"},
      {"bishop promotion", ordinary("b7", "a8", 0), BISHOP, false, "b7a8b"},
      {"rook to the back rank", ordinary("a1", "a8", 0), 0, false, "a1a8"},
      {"short castling", whiteShort, 0, false, "e1g1"},
      {"long castling", blackLong, 0, false, "e8c8"},
      {"Fischer Random short castling", whiteShort, 0, true, "O-O"},
      {"Fischer Random long castling", blackLong, 0, true, "O-O-O"},
  };
  for (const Case& c : cases) {
    char text[MOVE_TEXT_SIZE];
    formatWinBoardMove(c.move, c.promotion, c.fischerRandom, text);
    EXPECT_STREQ(text, c.text) << c.name;
  }
}

// Outside Chess960 the UCI text is the king's move to the g- or c-file, unless that is one step
// from its own file; then it names the rook's file. In Chess960 it names the rook's file in each
// case tried here.
TEST_F(MoveText, CastlingDependsOnTheCastlingFilesAndChess960) {
  Move whiteShort = makeMoveWord(CASTLE_WHITE_SHORT, 98, 0, 15), blackLong = makeMoveWord(CASTLE_BLACK_LONG, 24, 0, 15);
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "e1g1 ");
  EXPECT_EQ(format(blackLong, UCI_STYLE), "e8c8 ");
  EXPECT_EQ(format(whiteShort | CHECK_MARK, WINBOARD_STYLE), "o-o+ ");
  EXPECT_EQ(format(blackLong, WINBOARD_STYLE), "o-o-o   ");
  setFiles(-1, -1, -1);
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "e1g1 ") << "files not known outside Chess960: the e-file";
  EXPECT_EQ(format(blackLong, UCI_STYLE), "e8c8 ");
  // King on b, file 1: the c-file is one step away, so long castling names the rook on a, while
  // the g-file is five steps away and short castling keeps b1g1.
  setFiles(0, 1, 7);
  EXPECT_EQ(format(makeMoveWord(CASTLE_WHITE_LONG, 94, 0, 15), UCI_STYLE), "b1a1 ")
      << "a king set up on b1 castles onto its rook: b1c1 would be a king's step";
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "b1g1 ");
  setFiles(0, 5, 7);
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "f1h1 ") << "f1g1 would be a king's step";
  EXPECT_EQ(format(makeMoveWord(CASTLE_WHITE_LONG, 94, 0, 15), UCI_STYLE), "f1c1 ");
  castling.chess960 = true;
  // Only the files decide the text, not their order: with the king on b and rooks on c and f, both
  // castlings go towards higher files.
  setFiles(2, 1, 5);
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "b1f1 ") << "the king takes its own rook";
  EXPECT_EQ(format(blackLong, UCI_STYLE), "b8c8 ");
  // With chess960 still set, unknown files fall back to the e-file for the king and the h-file for
  // the short rook. Using -1 directly would give a character before 'a'.
  setFiles(-1, -1, -1);
  EXPECT_EQ(format(whiteShort, UCI_STYLE), "e1h1 ") << "never a character before 'a'";
}

TEST_F(MoveText, PrincipalVariationMarkersOnlyInWinBoardStyle) {
  // Markers and texts are paired by index. PV_END_QUIESCE prints nothing even in WinBoard style.
  const int markers[] = {PV_END_MATE_THREAT, PV_END_DRAW, PV_END_TT, PV_END_MATE, PV_END_QUIESCE};
  const char* texts[] = {"<mt>", "<draw>", "<tt>", "#mate", ""};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(format(markers[i], WINBOARD_STYLE), texts[i]);
    EXPECT_EQ(format(markers[i], UCI_STYLE), "");
  }
  const Position start = positionFrom(START_FEN);
  // The first word counts the entries after it, end marker included: two moves and PV_END_TT make
  // 3.
  int32_t row[PV_ROW_WORDS] = {3, ordinary("e2", "e4", 3), ordinary("e7", "e5", 3), PV_END_TT};
  char line[PV_TEXT_SIZE];
  formatPrincipalVariation(line, UCI_STYLE, row, start);
  EXPECT_STREQ(line, "e2e4 e7e5 ");
  formatPrincipalVariation(line, WINBOARD_STYLE, row, start);
  EXPECT_STREQ(line, "e2e4  e7e5  <tt>");
  // A row that goes on with moves of an older line is cut where they stop being legal,
  // and loses its end marker: a knight that stays on g1, a pawn that cannot go back.
  int32_t stale[PV_ROW_WORDS] = {
      5, ordinary("e2", "e4", 3), ordinary("g8", "f6", 3), ordinary("e4", "e3", 3), ordinary("g1", "f3"), PV_END_TT};
  // The knight move would be legal for White after e2e4 g8f6, yet it is not printed: the text ends
  // at the first illegal entry, e4e3, and nothing after it is tried.
  formatPrincipalVariation(line, WINBOARD_STYLE, stale, start);
  EXPECT_STREQ(line, "e2e4  g8f6  ");
  int32_t longRow[PV_ROW_WORDS] = {60};  // a corrupt length is cut at fifty entries
  // Fills entries 1 to 52 with knights going out and back, so that each move is legal and only the
  // limit can end the line. At six characters a move, fifty entries give 300.
  for (int i = 1; i <= 52; i += 4) {
    longRow[i] = ordinary("g1", "f3");
    longRow[i + 1] = ordinary("g8", "f6");
    longRow[i + 2] = ordinary("f3", "g1");
    longRow[i + 3] = ordinary("f6", "g8");
  }
  formatPrincipalVariation(line, WINBOARD_STYLE, longRow, start);
  EXPECT_EQ(std::strlen(line), 50u * 6u);
}

// The piece letter and the capture sign come from the board, so the position must be the one
// before the move. The word for e4d5 has no CAPTURE_MARK, and the x appears because a pawn stands
// on d5.
TEST_F(MoveText, CurrentMoveTextReadsTheBoard) {
  Position position = positionFrom("r3k2r/8/8/3p4/4P3/8/8/R3K1NR w KQkq - 0 1");
  char text[MOVE_TEXT_SIZE];
  formatCurrentMove(text, position, ordinary("g1", "f3"));
  EXPECT_STREQ(text, "Ng1-f3");
  formatCurrentMove(text, position, ordinary("e4", "d5"));
  EXPECT_STREQ(text, "e4xd5");
  formatCurrentMove(text, position, makeMoveWord(CASTLE_WHITE_LONG, 94, 0, 15));
  EXPECT_STREQ(text, "O-O-O");
}

// Files run from 0 on the a-file and rows from 0 on rank 8, so e2 is file 4, row 6. What the text
// leaves out is -1, and a promotion not named is QUEEN. Castling puts its code in fromFile and its
// target in toFile.
TEST_F(MoveText, ParserReadsEveryForm) {
  struct Case {
    const char* text;
    bool blackToMove;
    int fromFile, fromRow, toFile, toRow, pieceCode, promotion;
  };
  const Case cases[] = {
      {"e2e4", false, 4, 6, 4, 4, PAWN, QUEEN},
      {"e2-e4", false, 4, 6, 4, 4, PAWN, QUEEN},
      {"Ng1f3", false, 6, 7, 5, 5, WHITE_KNIGHT, QUEEN},
      {"Ng1-f3", false, 6, 7, 5, 5, WHITE_KNIGHT, QUEEN},
      {"Nf3", false, -1, -1, 5, 5, WHITE_KNIGHT, QUEEN},
      {"exd5", false, 4, -1, 3, 3, PAWN, QUEEN},
      {"exd5", true, 4, -1, 3, 3, BLACK_PAWN, QUEEN},
      {"Nbd2", false, 1, -1, 3, 6, WHITE_KNIGHT, QUEEN},
      {"R1a3", false, -1, 7, 0, 5, WHITE_ROOK, QUEEN},
      {"e7e8q", false, 4, 1, 4, 0, PAWN, QUEEN},
      {"e7e8=N", false, 4, 1, 4, 0, PAWN, KNIGHT},
      {"e7-e8=R", false, 4, 1, 4, 0, PAWN, ROOK},
      {"b7b8b", false, 1, 1, 1, 0, PAWN, BISHOP},
      {"O-O", false, CASTLE_WHITE_SHORT, 1, 98, 1, PAWN, QUEEN},
      {"0-0", true, CASTLE_BLACK_SHORT, 8, 28, 8, PAWN, QUEEN},
      {"o-o-o", true, CASTLE_BLACK_LONG, 8, 24, 8, PAWN, QUEEN},
      {"O-O-O", false, CASTLE_WHITE_LONG, 1, 94, 1, PAWN, QUEEN},
  };
  for (const Case& c : cases) {
    // Two bare kings are enough, because reading the text does not ask whether the move exists.
    // The side to move matters: it picks the pawn's code and whose castling is meant.
    Position position = positionFrom(c.blackToMove ? "4k3/8/8/8/8/8/8/4K3 b - - 0 1" : "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    // The 99s match no expected value, so a coordinate or promotion the parser fails to write
    // shows up as a mismatch.
    MoveQuery q{99, 99, 99, 99, PAWN, 99};
    readMoveText(c.text, position, false, q);
    EXPECT_EQ(q.fromFile, c.fromFile) << c.text;
    EXPECT_EQ(q.fromRow, c.fromRow) << c.text;
    EXPECT_EQ(q.toFile, c.toFile) << c.text;
    EXPECT_EQ(q.toRow, c.toRow) << c.text;
    if (c.fromFile < 124) {
      EXPECT_EQ(q.pieceCode, c.pieceCode) << c.text;
    }
    EXPECT_EQ(q.promotion, c.promotion) << c.text;
  }
}

// With the Chess960 argument set, a king's move onto its own rook is turned into the castling
// code: e1f1 is short, e1b1 long. The d1 cell is empty, so e1d1 keeps its plain files 4 and 3.
TEST_F(MoveText, Chess960KingTakesRookIsCastling) {
  Position position = positionFrom("1r2kr2/5p2/8/8/8/8/5P2/1R2KR2 w BFbf - 0 1");
  MoveQuery q;
  readMoveText("e1f1", position, true, q);
  EXPECT_EQ(q.fromFile, CASTLE_WHITE_SHORT);
  EXPECT_EQ(q.toFile, 98);
  readMoveText("e1b1", position, true, q);
  EXPECT_EQ(q.fromFile, CASTLE_WHITE_LONG);
  EXPECT_EQ(q.toFile, 94);
  readMoveText("e8f8", position, true, q);
  EXPECT_EQ(q.fromFile, CASTLE_BLACK_SHORT);
  readMoveText("e1d1", position, true, q);
  EXPECT_EQ(q.fromFile, 4) << "an ordinary king move stays one";
  EXPECT_EQ(q.toFile, 3);
  EXPECT_TRUE(playText(position, "e1f1", true));
  // The text names f1, but the king lands on g1, and the rook, already on f1, ends there.
  EXPECT_EQ(position.board[cellNamed("g1")], WHITE_KING);
  EXPECT_EQ(position.board[cellNamed("f1")], WHITE_ROOK);
}

// Outside Chess960 a set-up position may have the king off the e-file with castling
// rights: castling is then written as the king's move to its castling cell or, when
// that is a single step, onto its rook. Either text must play the castling, and the
// same text with no castling right must not move the king.
TEST_F(MoveText, CastlingTextOfASetUpKingReadsBack) {
  struct Case {
    const char* fen;
    const char* text;
    const char* kingTo;
    const char* rookTo;  // nullptr: the text must not be played
  };
  // For c1b1 the king ends where it began, on c1, and the rook goes from b1 to d1. In the last row
  // White has only the queenside right, so e1f1 onto the other rook is refused.
  const Case cases[] = {
      {"1rk4r/8/8/8/8/8/8/1RK4R w BHbh - 0 1", "c1g1", "g1", "f1"},
      {"1rk4r/8/8/8/8/8/8/1RK4R w BHbh - 0 1", "c1b1", "c1", "d1"},
      {"1rk4r/8/8/8/8/8/8/1RK4R b BHbh - 0 1", "c8h8", "g8", "f8"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", "g1", "f1"},
      {"4k3/8/8/8/8/8/8/R4K1R w HA - 0 1", "f1h1", "g1", "f1"},
      {"4k3/8/8/8/8/8/8/R4K1R w HA - 0 1", "f1c1", "c1", "d1"},
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", "g1", "f1"},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1", nullptr, nullptr},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "e1h1", nullptr, nullptr},
      {"4k3/8/8/8/8/8/8/R3KR2 w Q - 0 1", "e1f1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    // Kept for two uses: to show that a refused text changes nothing, and to know who castled,
    // since playing the move hands the turn over.
    Position before = position;
    if (c.kingTo == nullptr) {
      EXPECT_FALSE(playText(position, c.text)) << c.fen << " " << c.text;
      EXPECT_TRUE(positionsEqual(position, before)) << c.fen << " " << c.text;
      continue;
    }
    ASSERT_TRUE(playText(position, c.text)) << c.fen << " " << c.text;
    int king = before.sideToMove == WHITE ? WHITE_KING : BLACK_KING;
    EXPECT_EQ(position.board[cellNamed(c.kingTo)], king) << c.fen << " " << c.text;
    // Relies on the piece numbering, where a rook's code is two below the king's of the same
    // colour.
    EXPECT_EQ(position.board[cellNamed(c.rookTo)], king - 2) << c.fen << " " << c.text;
  }
}

TEST_F(MoveText, PlayingTextChecksTheRules) {
  Position position = positionFrom(START_FEN);
  EXPECT_FALSE(playText(position, "e2e5")) << "no such pawn move";
  EXPECT_FALSE(playText(position, ""));
  EXPECT_FALSE(playText(position, "xyz"));
  EXPECT_FALSE(playText(position, "e7e5")) << "not White's pawn";
  EXPECT_TRUE(playText(position, "Nf3"));
  EXPECT_EQ(position.board[cellNamed("f3")], WHITE_KNIGHT);

  // A null move hands the move over and nothing else.
  Position before = position;
  // After Nf3 it is Black's turn, so the null move gives it back to White and adds one to ply
  // while the board stays equal byte for byte.
  EXPECT_TRUE(playText(position, "Null"));
  EXPECT_EQ(position.sideToMove, WHITE);
  EXPECT_EQ(position.ply, before.ply + 1);
  EXPECT_EQ(std::memcmp(position.board, before.board, sizeof(before.board)), 0);
  Position check = positionFrom("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  EXPECT_FALSE(playText(check, "Null")) << "no passing out of check";

  // A pawn cannot become a king.
  Position promotion = positionFrom("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
  // The refusal must leave the pawn on e7, since the next line promotes it from the same position.
  EXPECT_FALSE(playText(promotion, "e7e8K"));
  EXPECT_TRUE(playText(promotion, "e7e8n"));
  EXPECT_EQ(promotion.board[cellNamed("e8")], WHITE_KNIGHT);
}

TEST_F(MoveText, CastlingFilesComeFromTheBoardWhenTheFenNamesNoFile) {
  struct Case {
    const char* fen;
    int queenside, king, kingside;
  };
  // A file is filled in only for a right that is held: with Q alone the rook on g1 is ignored and
  // kingside stays -1. With no rights even the king's file is -1, though the king stands on e1.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 4, 7},
      {"1r1kr3/8/8/8/8/8/8/1R1KR3 w KQkq - 0 1", 1, 3, 4},
      {"4k3/8/8/8/8/8/8/2R1K1R1 w Q - 0 1", 2, 4, -1},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", -1, -1, -1},
  };
  for (const Case& c : cases) {
    // Declared anew for each case, because files already known are kept and would carry over from
    // the case before.
    CastlingFiles files;
    deriveCastlingFiles(positionFrom(c.fen), files);
    EXPECT_EQ(files.queensideRook, c.queenside) << c.fen;
    EXPECT_EQ(files.king, c.king) << c.fen;
    EXPECT_EQ(files.kingsideRook, c.kingside) << c.fen;
  }
  // The board of the first case has its king on file 4, so a 6 that survives shows that the board
  // was not consulted.
  CastlingFiles named{5, 6, 7};
  deriveCastlingFiles(positionFrom(cases[0].fen), named);
  EXPECT_EQ(named.king, 6) << "files named by the FEN stay";
}

}  // namespace
