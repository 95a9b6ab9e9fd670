// Two pawns against a blocked pawn: the shipped KPPKP file checked against the moves of
// each position, and the positions the five-man solver takes as its own.

#include <gtest/gtest.h>

#include "bitbase/bitbase.h"
#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "retrograde/blocked_pawns.h"
#include "retrograde/retrograde.h"
#include "shipped_bitbases.h"
#include "support.h"

namespace {

TEST(BlockedPawns, OnlyAPawnStraightInFrontOfTheLonePawnMakesTheEndgame) {
  struct Case {
    const char* fen;
    bool blocked;
    const char* why;
  };
  const Case cases[] = {
      {"8/8/3k4/4p3/P3P3/3K4/8/8 w - - 0 1", true, "e4 blocks e5, the a-pawn is free"},
      {"8/8/3k4/4p3/P3P3/3K4/8/8 b - - 0 1", true, "either side to move"},
      {"8/8/3k4/p3p3/4P3/3K4/8/8 w - - 0 1", true, "Black holds the two pawns: e5 blocks e4"},
      {"8/8/3k4/4p3/Q3P3/3K4/8/8 w - - 0 1", true, "the free pawn has queened"},
      {"8/8/3k4/4p3/4P3/3K4/8/7n b - - 0 1", true, "Black's knight, the same for the other colour"},
      {"8/8/3k4/4p3/P7/3KP3/8/8 w - - 0 1", false, "e3 stands a square away from e5"},
      {"8/2k5/8/4P3/P3p3/8/2K5/8 w - - 0 1", false, "the pawns have passed each other"},
      {"8/8/3k4/4p3/P2P4/3K4/8/8 w - - 0 1", false, "nothing stands in front of e5"},
      {"8/8/3k4/4p3/QP2P3/3K4/8/8 w - - 0 1", false, "six men"},
      {"8/8/3k4/4p3/4P3/3K4/8/8 w - - 0 1", false, "four men"},
  };
  for (const Case& c : cases) EXPECT_EQ(isBlockedPawnEndgame(positionFrom(c.fen)), c.blocked) << c.fen << ": " << c.why;
}

// A folded pawn number 0..23 back to its square (rows 1..6, files a-d; a8 = 0).
int pawnSquare(int64_t pawnNumber) { return static_cast<int>((pawnNumber / 4 + 1) * 8 + pawnNumber % 4); }

class ShippedKppkp : public ShippedBitbases {};

// Whether White wins, read from the files: the two-against-one file, or the four-man
// files after a capture.
bool whiteWinsByTheFiles(Position& position) {
  int score = 0;
  EXPECT_TRUE(probePawnEnding(position, score, position.whiteList[KING_SLOT], position.blackList[KING_SLOT]));
  return score > 0;
}

// Without promotions among its moves, a position's "White wins" follows from its
// children's: with White to move, some child is won for White; with Black to move, every
// child is (mate counts as a win, stalemate does not). A pending en-passant capture is one
// more move for Black. This checks the shipped file where the files cover every child,
// that is with the free pawn below its seventh rank.
TEST_F(ShippedKppkp, WhiteWinsExactlyWhenTheMovesSaySo) {
  MoveList lists[2];
  Move legal[2][MOVE_ROOM];
  auto childWins = [&](Position& child) {
    bool wins = whiteWinsByTheFiles(child);
    if (child.epSquare == NO_SQUARE || !wins) return wins;
    int count = legalMoves(child, findCheckers(child), lists[1], legal[1]);
    for (int k = 0; k < count && wins; ++k) {
      Move m = legal[1][k];
      if (moveTo(m) != child.epSquare || (child.board[moveFrom(m)] & 7) != PAWN) continue;
      SavedTail tail;
      saveTail(child, tail);
      uint32_t changed, old;
      makeMove(m, child, changed, old, QUEEN);
      wins = whiteWinsByTheFiles(child);
      unmakeMove(child, tail, changed, old);
    }
    return wins;
  };

  int64_t checked = 0, wrong = 0, wins = 0;
  const uint8_t codes[5] = {WHITE_KING, BLACK_KING, WHITE_PAWN, BLACK_PAWN, WHITE_PAWN};
  // Every 7th bit number: a spread over all pawn structures and king squares.
  for (int64_t n = 0; n < 9437184; n += 7) {
    int64_t r = n >> 1;
    int squares[5];
    squares[0] = static_cast<int>(r % 64);
    squares[1] = static_cast<int>(r / 64 % 64);
    r /= 4096;
    squares[2] = pawnSquare(r % 24);
    squares[3] = static_cast<int>(r / 24) + 8;
    squares[4] = squares[3] + 8;
    if (squares[2] < 16) continue;  // on the seventh rank it promotes
    int side = (n & 1) ? WHITE : BLACK;
    Position position;
    if (!setUpPosition(position, codes, squares, 5, side) || sideNotToMoveInCheck(position)) continue;
    bool stored = whiteWinsByTheFiles(position);
    int count = legalMoves(position, findCheckers(position), lists[0], legal[0]);
    bool some = false, all = true;
    for (int k = 0; k < count; ++k) {
      SavedTail tail;
      saveTail(position, tail);
      uint32_t changed, old;
      makeMove(legal[0][k], position, changed, old, QUEEN);
      bool w = childWins(position);
      unmakeMove(position, tail, changed, old);
      some = some || w;
      all = all && w;
    }
    bool expected;
    if (count == 0)
      expected = side == BLACK && findCheckers(position) != 0;
    else
      expected = side == WHITE ? some : all;
    ++checked;
    wins += stored;
    if (expected != stored) ++wrong;
    EXPECT_EQ(stored, expected) << "bit " << n;
    if (wrong > 5) break;
  }
  EXPECT_GT(checked, 100000);
  EXPECT_GT(wins, checked / 4);
  EXPECT_GT(checked - wins, checked / 20);
}

}  // namespace
