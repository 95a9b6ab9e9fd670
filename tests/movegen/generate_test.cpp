/*
 * Checks the move generator and the attack tests on positions read from FEN. Generated lists may
 * still hold moves that leave the king exposed, so tests of legal play go through legalMoves,
 * which is given the result of findCheckers for the same position. Where two routes lead to one
 * answer they are held against each other: attack lookups against a plain board walk, and the pin
 * test against making the move and looking for check. Cells are numbered in rows of ten, from 22
 * for a8 to 99 for h1, with border cells between the rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "support.h"

namespace {

// Both parts of a MoveList sit in one array and count from 1: captures start at moves[1], quiet
// moves at moves[QUIET_OFFSET + 1]. The order of the list is kept, so a test can compare it
// exactly.
std::vector<std::string> texts(const Position& p, const MoveList& list, bool captures) {
  std::vector<std::string> out;
  int n = captures ? list.captureCount : list.quietCount;
  for (int i = 1; i <= n; ++i) {
    Move m = captures ? list.moves[i] : list.moves[QUIET_OFFSET + i];
    char text[8];
    perftMoveText(p, m, QUEEN, text);
    out.push_back(text);
  }
  return out;
}

// A castling move carries its castling code in the from field instead of a cell, so comparing
// moveFrom with the code finds it. The list is searched as generated, without a legality filter,
// so the generator itself has to refuse castling out of, through or into check.
bool hasCastling(Position& p, int code) {
  MoveList list;
  generateMoves(list, p, p.sideToMove);
  bool found = false;
  forEachGenerated(list, [&](Move m) { found |= moveFrom(m) == code; });
  return found;
}

}  // namespace

TEST(Geometry, DirectionsAndAdjacency) {
  initTables();
  // The entry at a * 128 + b is the step that leads from b to a: from 22 to 25 it is +1, from 99
  // to 22 it is -11 (seven diagonal steps for a difference of -77). Two cells on no common line,
  // such as 23 and 44, a knight's jump apart, give 0, and so does a cell paired with itself.
  EXPECT_EQ(directionTable[25 * 128 + 22], 1);
  EXPECT_EQ(directionTable[22 * 128 + 99], -11);
  EXPECT_EQ(directionTable[23 * 128 + 44], 0);
  EXPECT_EQ(directionTable[98 * 128 + 96], 1);
  EXPECT_EQ(directionTable[96 * 128 + 98], -1);
  EXPECT_EQ(directionTable[36 * 128 + 86], -10);
  EXPECT_EQ(directionTable[86 * 128 + 86], 0);
  EXPECT_EQ(directionTable[31 * 128 + 22], 0);  // 31 is a border cell
  // Indexed by the difference of two cells, which may be negative. Neighbouring cells (10) and
  // knight jumps (-21) count as contact; two steps along a file (20) do not, since a piece could
  // stand between.
  EXPECT_EQ(contactCheck[10], 1);
  EXPECT_EQ(contactCheck[-21], 1);
  EXPECT_EQ(contactCheck[20], 0);
  // On the rim the step points into the board: diagonally from a corner, straight across from a4.
  // Inner cells have 0.
  EXPECT_EQ(edgeStep[cellNamed("a8")], 11);
  EXPECT_EQ(edgeStep[cellNamed("h1")], -11);
  EXPECT_EQ(edgeStep[cellNamed("a4")], 1);
  EXPECT_EQ(edgeStep[cellNamed("e4")], 0);
}

TEST(Generate, StartPositionOrder) {
  Position p = positionFrom(START_FEN);
  MoveList list;
  generateMoves(list, p, WHITE);
  EXPECT_EQ(list.captureCount, 0);
  ASSERT_EQ(list.quietCount, 20);
  std::vector<std::string> expected = {"a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                       "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  EXPECT_EQ(texts(p, list, false), expected);
}

TEST(Generate, PromotionsGoToTheCapturePart) {
  Position p = positionFrom("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  MoveList list;
  generateMoves(list, p, WHITE);
  // The push to a8 and the capture on b8 both belong here, the push first, although a push takes
  // nothing.
  ASSERT_GE(list.captureCount, 2);
  EXPECT_EQ(moveFrom(list.moves[1]), cellNamed("a7"));
  EXPECT_EQ(moveTo(list.moves[1]), cellNamed("a8"));
  EXPECT_EQ(moveTo(list.moves[2]), cellNamed("b8"));
  EXPECT_EQ(movePromotion(list.moves[1]), 3);
  for (int i = 1; i <= list.quietCount; ++i) EXPECT_NE(moveFrom(list.moves[QUIET_OFFSET + i]), cellNamed("a7"));
}

// The position with the most legal moves known: every one must fit in the list.
TEST(Generate, TwoHundredEighteenMovesFit) {
  Position p = positionFrom("3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - - 0 1");
  EXPECT_EQ(perft(p, 1, 0), 218u);
  MoveList list;
  generateMoves(list, p, WHITE);
  // Each part has its own limit, so the total alone would not show that one of them runs past its
  // room.
  EXPECT_LE(list.captureCount, CAPTURE_ROOM);
  EXPECT_LE(list.quietCount, QUIET_ROOM);
  // The generated count may exceed the 218 legal moves because moves that expose the king are
  // still in the list.
  EXPECT_GE(list.captureCount + list.quietCount, 218);
}

// An en-passant capture removes two pawns from their cells; either may have shielded the
// king, along the pawn's own line or along a diagonal through the captured pawn.
TEST(Generate, EnPassantThatUncoversTheKingIsIllegal) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", "c5", "d6"},  // diagonal through the captured pawn
      {"8/8/8/K1pP3r/8/8/8/7k w - c6 0 1", "d5", "c6"},    // both pawns leave the rank
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", "e4", "d3"},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    Move m = makeMoveWord(cellNamed(c.from), cellNamed(c.to), 3, 0);
    // The exposure test is asked directly first, then the full legal list is searched, so a
    // failure shows which of the two let the capture through.
    EXPECT_EQ(leavesKingExposed(p, m, p.sideToMove), 1) << c.fen;
    static MoveList list;
    static Move legal[MOVE_ROOM];
    int n = legalMoves(p, findCheckers(p), list, legal);
    for (int i = 0; i < n; ++i)
      EXPECT_FALSE(moveFrom(legal[i]) == cellNamed(c.from) && moveTo(legal[i]) == cellNamed(c.to)) << c.fen;
  }
}

TEST(Generate, Evasions) {
  struct Case {
    const char* name;
    const char* fen;
    // The exact number of legal replies. In the double check only e2 and f2 remain: the knight
    // guards d2, and the rook on a1 covers d1 and, through the king's old cell, f1.
    uint64_t legal;
    bool kingOnly;
  };
  const Case cases[] = {
      {"double check", "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 2, true},
      {"knight check: no blocks", "4k3/8/8/8/8/3n4/8/R3K2R w KQ - 0 1", 4, true},
      {"rook on the rank: no retreat behind the king", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", 3, true},
      {"pinned blocker left out", "4k3/8/8/8/1b6/8/3N4/4K2q w - - 0 1", 2, true},
      {"en passant takes the checker", "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 9, false},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    int checkInfo = findCheckers(p);
    ASSERT_NE(checkInfo, 0) << c.name;
    static MoveList list;
    static Move legal[MOVE_ROOM];
    int n = legalMoves(p, checkInfo, list, legal);
    EXPECT_EQ(static_cast<uint64_t>(n), c.legal) << c.name;
    if (c.kingOnly) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(moveSlot(legal[i]), KING_SLOT) << c.name;
    }
  }
  // The capture lands on d3 while the checking pawn stands on d4, so evasions aimed only at the
  // checker's cell would miss it. With the eight king moves it makes the nine replies expected
  // above.
  Position ep = positionFrom("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  MoveList list;
  // The evasion generator gets no checker as an argument; the list must carry it before the call.
  list.checkInfo = findCheckers(ep);
  generateBlackEvasions(ep, list);
  bool found = false;
  forEachGenerated(list, [&](Move m) {
    if (moveFrom(m) == cellNamed("e4") && moveTo(m) == cellNamed("d3")) {
      found = true;
      EXPECT_EQ(movePromotion(m), 0);
    }
  });
  EXPECT_TRUE(found);
}

TEST(Generate, Chess960Castling) {
  struct Case {
    const char* name;
    const char* fen;
    // The code expected in the from field; the cases cover which cells must be empty and which
    // must be unattacked. An attack on b8 does not forbid Black's long castling, as only the rook
    // crosses that cell, while an attack on f1 forbids White's short castling.
    int code;
    bool generated;
  };
  const Case cases[] = {
      {"king on g1 with f1 free", "4k3/8/8/8/8/8/8/6KR w H - 0 1", CASTLE_WHITE_SHORT, true},
      {"king on g1 with f1 taken", "4k3/8/8/8/8/8/8/5BKR w H - 0 1", CASTLE_WHITE_SHORT, false},
      {"king on b1, c1 safe", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", CASTLE_WHITE_LONG, true},
      {"king on b1, c1 attacked", "2r1k3/8/8/8/8/8/8/RK6 w A - 0 1", CASTLE_WHITE_LONG, false},
      {"second rook in the way", "k7/8/8/8/8/8/8/1K2R1RR w H - 0 1", CASTLE_WHITE_SHORT, false},
      {"enemy rook behind the castling rook", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", CASTLE_WHITE_LONG, false},
      // A corner rook or queen reaches c1 only through an empty b1.
      {"enemy queen in the corner, bishop on b1", "4k3/8/8/8/8/8/8/qBRK4 w C - 0 1", CASTLE_WHITE_LONG, true},
      {"enemy rook in the corner, b1 empty", "4k3/8/8/8/8/8/8/r1RK4 w C - 0 1", CASTLE_WHITE_LONG, false},
      {"enemy queen behind the castling rook on b1", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1", CASTLE_WHITE_LONG, false},
      {"black, white rook in the corner, knight on b8", "Rnrk4/8/8/8/8/8/8/4K3 b c - 0 1", CASTLE_BLACK_LONG, true},
      {"black, white queen in the corner, b8 empty", "Q1rk4/8/8/8/8/8/8/4K3 b c - 0 1", CASTLE_BLACK_LONG, false},
      {"standard king side", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", CASTLE_WHITE_SHORT, true},
      {"standard through check", "4k3/8/8/8/8/8/5r2/4K2R w K - 0 1", CASTLE_WHITE_SHORT, false},
      {"black queen side", "r3k3/8/8/8/8/8/8/4K3 b q - 0 1", CASTLE_BLACK_LONG, true},
      {"black queen side, b8 attacked only", "r3k3/8/8/8/8/8/8/1R2K3 b q - 0 1", CASTLE_BLACK_LONG, true},
      {"in check", "r3k3/8/8/8/8/8/8/4R1K1 b q - 0 1", CASTLE_BLACK_LONG, false},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    EXPECT_EQ(hasCastling(p, c.code), c.generated) << c.name;
  }
}

TEST(Attacks, CheckTests) {
  Position kings = positionFrom("8/8/8/8/8/8/8/k1K5 w - - 0 1");  // not adjacent: accepted
  EXPECT_EQ(inCheck(kings, WHITE), 0);
  Position shielded = positionFrom("k7/8/8/B7/8/8/8/R3K3 w - - 0 1");
  EXPECT_EQ(attackedByWhite(shielded, cellNamed("a8")), 0);
  // Promotion on d8 towards a king on d6: a queen checks, a knight does not.
  Position promote = positionFrom("8/3P4/3k4/8/8/8/8/4K3 w - - 0 1");
  Move queen = makeMoveWord(cellNamed("d7"), cellNamed("d8"), 3, 0);
  // The position is the one before the move. The result is 0 for no check, the checker's cell for
  // a single check, or DOUBLE_CHECK. Here the queen on d8 reaches d6 through d7, which the pawn
  // has just left.
  EXPECT_EQ(givesCheck(WHITE, queen, promote), cellNamed("d8"));
  EXPECT_EQ(givesCheck(WHITE, queen - KNIGHT_PROMOTION_DELTA, promote), 0);
  // A bishop that leaves the rook's line and checks itself: double check.
  Position discovered = positionFrom("4k3/8/8/8/4B3/8/8/4RK2 w - - 0 1");
  Move bishop = makeMoveWord(cellNamed("e4"), cellNamed("c6"), 0, 10);
  EXPECT_EQ(givesCheck(WHITE, bishop, discovered), DOUBLE_CHECK);
  // A pinned pawn still gives check.
  Position pinned = positionFrom("8/8/8/8/3k4/4P3/8/6BK b - - 0 1");
  // The bishop on g1 is on the same diagonal but behind the pawn, so the pawn is the single
  // checker.
  EXPECT_EQ(findCheckers(pinned), cellNamed("e3"));
}

namespace {
// Attacks counted piece by piece from the board alone: each pawn, knight and line piece
// of the colour, walking from the piece towards the cell.
bool attackedByBoardWalk(const Position& p, int cell, bool white) {
  for (int f = 22; f <= 99; ++f) {
    int code = p.board[f];
    // Piece codes below 8 are White's, and the low three bits give the type. Empty and border
    // cells must be dropped before the type is read.
    if (code == EMPTY || code == OFF_BOARD || (code < 8) != white) continue;
    int type = code & 7, diff = cell - f;
    // White pawns move towards lower cell numbers, so their captures are -9 and -11; Black's are
    // +9 and +11.
    if (type == PAWN && (white ? (diff == -9 || diff == -11) : (diff == 9 || diff == 11))) return true;
    if (type == KNIGHT && knightAdjacent[diff]) return true;
    // Kings have no branch here, so the attack tests must leave them out too: in the first
    // position f2 is guarded by the white king alone and counts as not attacked.
    if (type == BISHOP || type == ROOK || type == QUEEN) {
      for (int d : queenSteps) {
        if ((type == BISHOP && isOrthogonalStep(d)) || (type == ROOK && isDiagonalStep(d))) continue;
        // The walk ends at the first cell that is not empty, border cells included, so it needs no
        // range check. The target is compared before its contents matter, so an occupied cell can
        // be attacked as well.
        int t = f + d;
        while (t != cell && p.board[t] == EMPTY) t += d;
        if (t == cell) return true;
      }
    }
  }
  return false;
}
}  // namespace

// Every cell of positions with promoted and surplus pieces in the pawn slots, against a
// plain walk from each piece; then again with a piece lifted off the board the way the
// mate-threat test lifts its queen.
TEST(Attacks, AttackTestsAgreeWithAWalkFromEachPiece) {
  const char* fens[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 1",
      "1NN1k3/8/2N5/8/3Q4/8/4q3/QB2K1bb w - - 0 1",
      "4k3/8/2rr4/8/1R1n4/5B2/q1Q5/4K2R b - - 0 1",
  };
  for (const char* fen : fens) {
    Position p = positionFrom(fen);
    for (int lifted : {0, 1}) {
      int liftedCell = p.whiteList[QUEEN_SLOT];
      // Only the board changes; the piece list still names the queen's cell. An attack test that
      // trusted the list without looking at the board would still count the lifted queen. Each FEN
      // here therefore needs a white queen.
      if (lifted) p.board[liftedCell] = EMPTY;
      for (int cell = 22; cell <= 99; ++cell) {
        if (!isBoardCell(cell)) continue;
        EXPECT_EQ(attackedByWhite(p, cell) != 0, attackedByBoardWalk(p, cell, true)) << fen << " cell " << cell;
        EXPECT_EQ(attackedByBlack(p, cell) != 0, attackedByBoardWalk(p, cell, false)) << fen << " cell " << cell;
      }
      if (lifted) p.board[liftedCell] = WHITE_QUEEN;
    }
  }
}

// The pin test on hand-made lines: a piece pinned along a file or diagonal, one
// shielded by a piece nearer the king, one with the wrong kind of enemy piece behind it,
// and one moving along its own pin line.
TEST(Attacks, PinTestOnHandMadeLines) {
  struct Case {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    int exposed;
  };
  const Case cases[] = {
      {"rook pinned on the file", "4r1k1/8/8/8/8/4R3/8/4K3 w - - 0 1", "e3", "d3", 1},
      {"rook moves along the pin", "4r1k1/8/8/8/8/4R3/8/4K3 w - - 0 1", "e3", "e5", 0},
      {"bishop nearer the king shields", "4r1k1/8/8/8/8/4R3/4B3/4K3 w - - 0 1", "e3", "d3", 0},
      {"a bishop behind does not pin on a file", "4b1k1/8/8/8/8/4R3/8/4K3 w - - 0 1", "e3", "d3", 0},
      {"knight pinned by a queen on the diagonal", "6k1/8/8/q7/8/2N5/8/4K3 w - - 0 1", "c3", "e4", 1},
      {"black knight pinned by a rook on the rank", "8/8/8/8/R2n2k1/8/8/4K3 b - - 0 1", "d4", "e6", 1},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    int side = p.sideToMove;
    int from = cellNamed(c.from), to = cellNamed(c.to);
    // The move word also names the mover's slot in its side's piece list, so the slot is looked up
    // by cell.
    int slot = 0;
    const uint8_t* list = listOf(p, side);
    for (int s = 0; s < 16; ++s)
      if (list[s] == from) slot = s;
    Move m = makeMoveWord(from, to, 0, slot);
    EXPECT_EQ(leavesKingExposed(p, m, side), c.exposed) << c.name;
    // makeMove changes the position it is given, so it works on a copy. The check is then asked
    // for the side that moved, not the side now to move, and must agree with the answer given
    // beforehand.
    Position after = p;
    uint32_t changed, old;
    makeMove(m, after, changed, old, QUEEN);
    EXPECT_EQ(inCheck(after, side) != 0, c.exposed != 0) << c.name;
  }
}
