#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "support.h"
#include "walk.h"

namespace {

Move findMove(Position& p, const char* from, const char* to) {
  MoveList list;
  generateMoves(list, p, p.sideToMove);
  Move found = 0;
  int f = cellNamed(from), t = cellNamed(to);
  forEachGenerated(list, [&](Move m) {
    if (moveFrom(m) == f && moveTo(m) == t) found = m;
  });
  EXPECT_NE(found, 0) << from << to;
  return found;
}

// The generators read the piece type of slots 8..14 from the slot alone: knights in 8
// and 9, bishops in 10 and 11, rooks in 12 and 13, the queen in 14.
bool slotsHoldTheirTypes(const Position& p) {
  for (const uint8_t* list : {p.whiteList, p.blackList})
    for (int slot = FIRST_KNIGHT_SLOT; slot <= QUEEN_SLOT; ++slot) {
      if (list[slot] == EMPTY_SLOT) continue;
      int expected = slot < FIRST_BISHOP_SLOT     ? KNIGHT
                     : slot < QUEENSIDE_ROOK_SLOT ? BISHOP
                     : slot < QUEEN_SLOT          ? ROOK
                                                  : QUEEN;
      if ((p.board[list[slot]] & 7) != expected) return false;
    }
  return true;
}

uint16_t play(Position& p, Move m, int promotionPiece = QUEEN) {
  uint32_t changed, old;
  return makeMove(m, p, changed, old, promotionPiece);
}

}  // namespace

// Every incrementally kept field must equal its value recomputed from the board, and
// taking a move back must give back the identical record.
TEST(MakeMove, WalkKeepsEveryFieldExactAndUnmakeRestores) {
  initTables();
  int positions = 0;
  static MoveList list;
  static Move legal[MOVE_ROOM];
  walkPositions(6, 120, [&](Position& p, int checkInfo) {
    ASSERT_TRUE(positionIsConsistent(p));
    int n = legalMoves(p, checkInfo, list, legal);
    for (int i = 0; i < n; ++i) {
      for (int piece = QUEEN; piece >= BISHOP; --piece) {
        Position before = p;
        SavedTail tail;
        saveTail(p, tail);
        uint32_t changed, old;
        makeMove(legal[i], p, changed, old, piece);
        ASSERT_TRUE(positionIsConsistent(p));
        ASSERT_TRUE(slotsHoldTheirTypes(p));
        unmakeMove(p, tail, changed, old);
        before.board[0] = p.board[0];  // an empty change entry may write cell 0
        ASSERT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
      }
    }
    ++positions;
  });
  EXPECT_GT(positions, 3000);
}

// The search accepts a move when the pin test (or, for the king, the attack test) passes,
// or takes evasions as generated. That must agree exactly with making the move and
// asking whether the mover is in check, and givesCheck must name exactly the checkers.
TEST(MakeMove, SearchLegalityAndCheckDetectionAgreeWithMakingTheMove) {
  initTables();
  static MoveList full, evasions;
  static Move legal[MOVE_ROOM];
  walkPositions(6, 120, [&](Position& p, int checkInfo) {
    int side = p.sideToMove;
    ASSERT_EQ(checkInfo, findCheckers(p));
    int n = legalMoves(p, checkInfo, evasions, legal);
    std::set<int> accepted;
    for (int i = 0; i < n; ++i) accepted.insert(legal[i] & 0x3FFF);
    std::set<int> expected;
    full.checkInfo = checkInfo;
    if (side == WHITE)
      generateWhiteMoves(p, full);
    else
      generateBlackMoves(p, full);
    forEachGenerated(full, [&](Move m) {
      Position after = p;
      uint32_t changed, old;
      makeMove(m, after, changed, old, QUEEN);
      if (!inCheck(after, side)) expected.insert(m & 0x3FFF);
    });
    ASSERT_EQ(accepted, expected) << "position with check " << checkInfo;
    for (int i = 0; i < n; ++i) {
      Position after = p;
      int announced = givesCheck(side, legal[i], p);
      uint32_t changed, old;
      makeMove(legal[i], after, changed, old, QUEEN);
      ASSERT_EQ(announced, findCheckers(after)) << "move " << legal[i];
    }
  });
}

// Checks the random walk seldom reaches: en passant uncovering a line through either
// pawn's cell or checking itself, a capture checking from the taken piece's cell, a
// promotion checking through the cell the pawn left, and a king uncovering a check.
TEST(MakeMove, GivesCheckNamesTheCheckersOfRareMoves) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    const char* checker;  // nullptr: no check, "double": two checkers
  };
  const Case cases[] = {
      {"8/8/8/k2pP2R/8/8/8/4K3 w - d6 0 1", "e5", "d6", "h5"},
      {"7k/8/8/3pP3/8/8/1B6/4K3 w - d6 0 1", "e5", "d6", "b2"},
      {"8/2k5/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5", "d6", "d6"},
      {"8/8/8/1K6/3Pp3/8/8/7k b - d3 0 1", "e4", "d3", nullptr},
      {"4k3/8/8/8/4p3/8/8/4RK2 w - - 0 1", "e1", "e4", "e4"},
      {"8/3P4/3k4/8/8/8/8/4K3 w - - 0 1", "d7", "d8", "d8"},
      {"4k3/8/8/8/4K3/8/8/4R3 w - - 0 1", "e4", "d4", "e1"},
      {"3k4/8/8/8/3N4/8/8/3RK3 w - - 0 1", "d4", "e6", "double"},
      {"3k4/8/8/8/3B4/8/8/3RK3 w - - 0 1", "d4", "g7", "d1"},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    Move m = findMove(p, c.from, c.to);
    int expected = c.checker == nullptr ? 0 : std::string(c.checker) == "double" ? DOUBLE_CHECK : cellNamed(c.checker);
    EXPECT_EQ(givesCheck(p.sideToMove, m, p), expected) << c.fen << " " << c.from << c.to;
    Position after = p;
    play(after, m);
    EXPECT_EQ(findCheckers(after), expected) << c.fen << " " << c.from << c.to;
  }
}

TEST(MakeMove, ResultCodes) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    int expected;
  };
  const Case cases[] = {
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3", "d5", cellNamed("d5")},  // knight for bishop: even
      {"4k3/8/8/3b4/8/8/8/3QK3 w - - 0 1", "d1", "d5", MADE_CAPTURE},
      {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", MADE_LAST_PIECE_CAPTURE},
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1", "d5", MADE_PAWN_CAPTURE},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "e4", MADE_QUIET},
      {"r3k3/3b4/4P3/8/8/8/8/4K3 w - - 0 1", "e6", "d7", MADE_PAWN_TO_SEVENTH},
      {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5", "e6", MADE_PAWN_TO_SIXTH},
      {"4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1", "e5", "e6", MADE_QUIET},  // d7 pawn guards e6
      {"4k3/8/8/8/4p3/8/8/4K3 b - - 0 1", "e4", "e3", MADE_PAWN_TO_SIXTH},
      {"6k1/8/7p/8/8/8/8/4K2Q w - - 0 1", "h1", "h6", MADE_QUEEN_TAKES_SHELTER_PAWN},
      {"6k1/6pp/8/8/8/8/8/4K2Q w - - 0 1", "h1", "h7", MADE_PAWN_CAPTURE},
      {"6k1/7R/8/8/8/8/8/3QK3 b - - 0 1", "g8", "h7", MADE_KING_TAKES_ON_H},
      {"6k1/7R/8/8/8/8/8/4K3 b - - 0 1", "g8", "h7", MADE_LAST_PIECE_CAPTURE},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    EXPECT_EQ(play(p, findMove(p, c.from, c.to)), c.expected) << c.fen << " " << c.from << c.to;
  }
}

TEST(MakeMove, EnPassantSetOnlyWhenACaptureIsPossible) {
  Position lone = positionFrom("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  play(lone, findMove(lone, "e2", "e4"));
  EXPECT_EQ(lone.epSquare, NO_SQUARE);
  Position neighbour = positionFrom("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  play(neighbour, findMove(neighbour, "e2", "e4"));
  EXPECT_EQ(neighbour.epSquare, cellNamed("e3"));
  Move capture = findMove(neighbour, "d4", "e3");
  SavedTail tail;
  saveTail(neighbour, tail);
  Position before = neighbour;
  uint32_t changed, old;
  EXPECT_EQ(makeMove(capture, neighbour, changed, old, QUEEN), MADE_EN_PASSANT);
  EXPECT_EQ(static_cast<int>((changed >> 16) & 0xFF), cellNamed("e4"));
  EXPECT_EQ(neighbour.board[cellNamed("e4")], EMPTY);
  unmakeMove(neighbour, tail, changed, old);
  EXPECT_EQ(neighbour.board[cellNamed("e4")], WHITE_PAWN);
  before.board[0] = neighbour.board[0];
  EXPECT_EQ(std::memcmp(&before, &neighbour, sizeof(Position)), 0);
}

// The mover loses rights by moving its king or a castling rook, the victim by losing a
// castling rook; a rook taking a rook costs both sides a right at once.
TEST(MakeMove, CastlingRightsFollowKingAndRooks) {
  struct Case {
    const char* fen;
    const char* from;
    const char* to;
    int whiteCastle, blackCastle;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2", "h1", 2, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1", "e2", 3, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a2", 1, 0},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h7", 0, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1", "a8", 1, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8", "h1", 2, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1", "a8", "a1", 1, 3},
      // Chess960: the castling rooks stand on b1 and g8.
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 w BGbg - 0 1", "b1", "b8", 1, 1},
      {"1r3kr1/8/8/8/8/8/8/1R3KR1 b BGbg - 0 1", "f8", "e8", 0, 3},
  };
  for (const Case& c : cases) {
    Position p = positionFrom(c.fen);
    play(p, findMove(p, c.from, c.to));
    EXPECT_EQ(p.whiteCastle, c.whiteCastle) << c.fen << " " << c.from << c.to;
    EXPECT_EQ(p.blackCastle, c.blackCastle) << c.fen << " " << c.from << c.to;
  }
}

TEST(MakeMove, PromotionSlots) {
  Position p = positionFrom("k7/3P4/8/8/8/8/8/4K3 w - - 0 1");
  int slot = -1;
  for (int s = 0; s < 8; ++s)
    if (p.whiteList[s] == cellNamed("d7")) slot = s;
  ASSERT_GE(slot, 0);
  Position asKnight = p;
  play(asKnight, findMove(asKnight, "d7", "d8"), KNIGHT);
  EXPECT_EQ(asKnight.board[cellNamed("d8")], WHITE_KNIGHT);
  EXPECT_EQ(asKnight.whiteList[slot], cellNamed("d8"));
  EXPECT_EQ(asKnight.whiteMinorCount, 1);
  EXPECT_EQ(asKnight.whitePieceCount, 1);
  EXPECT_EQ(asKnight.whitePawnCount, 0);
  Position asQueen = p;
  play(asQueen, findMove(asQueen, "d7", "d8"), QUEEN);
  EXPECT_EQ(asQueen.whiteList[QUEEN_SLOT], cellNamed("d8"));
  EXPECT_EQ(asQueen.whiteList[slot], EMPTY_SLOT);
  EXPECT_TRUE(positionIsConsistent(asQueen));
}

TEST(MakeMove, Chess960CastlingOntoTheRooksCell) {
  Position p = positionFrom("4k3/8/8/8/8/8/8/5KR1 w G - 0 1");
  MoveList list;
  generateMoves(list, p, WHITE);
  Move castle = 0;
  forEachGenerated(list, [&](Move m) {
    if (moveFrom(m) == CASTLE_WHITE_SHORT) castle = m;
  });
  ASSERT_NE(castle, 0);
  Position before = p;
  {
    Position copy = p;
    EXPECT_EQ(play(copy, castle), 0);  // castling reports code 0
  }
  SavedTail tail;
  saveTail(p, tail);
  uint32_t changed, old;
  makeMove(castle, p, changed, old, QUEEN);
  EXPECT_EQ(p.board[cellNamed("g1")], WHITE_KING);
  EXPECT_EQ(p.board[cellNamed("f1")], WHITE_ROOK);
  unmakeMove(p, tail, changed, old);
  before.board[0] = p.board[0];
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(Position)), 0);
}
