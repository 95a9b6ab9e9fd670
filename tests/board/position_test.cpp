/*
 * Checks how a Position is emptied, filled through addPieceAt or built from a FEN string, and
 * whether its board, piece lists, counts and keys agree afterwards. Tests that place pieces by
 * hand call initTables and clearPosition first, since addPieceAt works on an already cleared
 * record. The others start from positionFrom.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "board/position.h"
#include "support.h"

TEST(Position, ClearedBoardHasBorderAndEmptyCells) {
  initTables();
  Position p;
  clearPosition(p);
  int offBoard = 0, empty = 0;
  // 58 border cells and 64 empty ones make up all 122, so no cell may hold a third value.
  for (int c = 0; c < 122; ++c) {
    if (p.board[c] == OFF_BOARD) ++offBoard;
    if (p.board[c] == EMPTY) ++empty;
  }
  EXPECT_EQ(offBoard, 58);
  EXPECT_EQ(empty, 64);
  EXPECT_EQ(p.ply, 1);
  EXPECT_EQ(p.lastIrreversible, 1);
  EXPECT_EQ(p.epSquare, NO_SQUARE);
  EXPECT_EQ(p.whiteCastle, 0);
  for (int s = 0; s < 16; ++s) {
    EXPECT_EQ(p.whiteList[s], EMPTY_SLOT);
    EXPECT_EQ(p.blackList[s], EMPTY_SLOT);
  }
}

TEST(Position, StartPositionMaterial) {
  Position p = positionFrom(START_FEN);
  EXPECT_EQ(p.whiteMaterial, 4074);
  EXPECT_EQ(p.blackMaterial, 4074);
  EXPECT_EQ(p.materialBalance, 0);
  EXPECT_EQ(p.whitePawnCount, 8);
  EXPECT_EQ(p.whitePieceCount, 7);
  EXPECT_EQ(p.whiteMinorCount, 4);
  EXPECT_TRUE(positionIsConsistent(p));
}

TEST(Position, SameFenGivesIdenticalRecords) {
  // Raw bytes are compared, so a field or padding byte left unset would also count as a
  // difference.
  Position a = positionFrom("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  Position b = positionFrom("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(Position)), 0);
}

TEST(Position, PawnSlotsSortByFile) {
  initTables();
  Position p;
  clearPosition(p);
  // Files count from a = 0 and rows from the eighth rank = 0, so (4, 7) is e1.
  addPieceAt(p, WHITE_KING, 4, 7);
  addPieceAt(p, WHITE_PAWN, 7, 6);  // h2
  addPieceAt(p, WHITE_PAWN, 0, 6);  // a2
  addPieceAt(p, WHITE_PAWN, 4, 6);  // e2
  // Three pawns fill slots 5 to 7, packed against the upper end, whatever order they arrive in.
  for (int s = 0; s < 5; ++s) EXPECT_EQ(p.whiteList[s], EMPTY_SLOT);
  EXPECT_EQ(p.whiteList[5], cellNamed("a2"));
  EXPECT_EQ(p.whiteList[6], cellNamed("e2"));
  EXPECT_EQ(p.whiteList[7], cellNamed("h2"));
}

TEST(Position, SetupDropsWhatCannotBePlaced) {
  initTables();
  Position p;
  clearPosition(p);
  for (int file = 0; file < 8; ++file) addPieceAt(p, WHITE_PAWN, file, 6);
  // A snapshot of the whole record shows that a refused piece changes no list, count or key
  // either.
  Position before = p;
  addPieceAt(p, WHITE_PAWN, 0, 5);  // a ninth pawn
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
  addPieceAt(p, WHITE_PAWN, 3, 0);  // a pawn on the eighth rank
  addPieceAt(p, BLACK_PAWN, 3, 7);  // a pawn on the first rank
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
  addPieceAt(p, WHITE_KING, 4, 7);
  addPieceAt(p, WHITE_KING, 0, 0);  // a second king
  EXPECT_EQ(p.board[cellNamed("a8")], EMPTY);
  EXPECT_EQ(p.whiteList[KING_SLOT], cellNamed("e1"));
  // With all eight pawn slots taken, a third knight has nowhere to go.
  addPieceAt(p, WHITE_KNIGHT, 1, 7);
  addPieceAt(p, WHITE_KNIGHT, 6, 7);
  addPieceAt(p, WHITE_KNIGHT, 3, 3);
  EXPECT_EQ(p.board[cellNamed("d5")], EMPTY);
  EXPECT_EQ(p.whitePieceCount, 2);
}

TEST(Position, ThirdKnightTakesAPawnSlot) {
  // b1 and c1 take piece slots 8 and 9; g1 then overflows into slot 0.
  Position p = positionFrom("4k3/8/8/8/8/8/8/1NN1K1N1 w - - 0 1");
  EXPECT_EQ(p.whiteList[8], cellNamed("b1"));
  EXPECT_EQ(p.whiteList[9], cellNamed("c1"));
  EXPECT_EQ(p.whiteList[0], cellNamed("g1"));
  EXPECT_EQ(p.whitePieceCount, 3);
  EXPECT_EQ(p.whiteMinorCount, 3);
  EXPECT_EQ(p.whitePawnCount, 0);
  EXPECT_EQ(p.pawnKey, 0u);  // a knight in a pawn slot is no pawn
}
