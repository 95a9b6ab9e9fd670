// The shipped bitbase files probed with textbook endgame positions.

#include <gtest/gtest.h>

#include <string>

#include "shipped_bitbases.h"

namespace {

class ShippedTables : public ShippedBitbases {};

struct Case {
  const char* fen;
  int before;    // the score handed to the probe (White's view)
  int expected;  // the score it hands back
  const char* why;
};

int probe(const Position& position, int score) {
  int wk = kingCell(position, WHITE), bk = kingCell(position, BLACK);
  bool decided = position.whitePieceCount + position.blackPieceCount == 0
                     ? probePawnEnding(position, score, wk, bk)
                     : probePieceAgainstPawn(position, score, wk, bk);
  EXPECT_TRUE(decided);
  return score;
}

TEST_F(ShippedTables, TextbookEndgamesGetTheirResults) {
  const Case cases[] = {
      // King and pawn against king.
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 0, 550, "king on the sixth in front of its pawn"},
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 0, 550, "the same, whoever moves"},
      {"k7/8/8/P7/8/8/8/K7 w - - 0 1", 300, 0, "rook pawn, defender in the corner"},
      {"8/3k4/8/3K4/3P4/8/8/8 w - - 0 1", 300, 0, "the defender has the opposition"},
      {"8/3k4/8/3K4/3P4/8/8/8 b - - 0 1", 0, 550, "the attacker has the opposition"},
      {"8/8/8/8/8/5k2/4p3/7K w - - 0 1", 0, -550, "Black's pawn queens with its king's help"},
      {"4k3/4P3/4K3/8/8/8/8/8 b - - 0 1", 300, 0, "stalemate in front of the pawn"},
      // Pawn against pawn: a race.
      {"k7/8/8/7P/p7/8/8/7K w - - 0 1", 0, 550, "White queens first, with check"},
      // Two pawns against king.
      {"k7/8/8/P7/P7/8/8/K7 w - - 0 1", 300, 0, "doubled rook pawns, defender in the corner"},
      // Two pawns against a blocked one.
      {"8/8/3k4/4p3/P3P3/3K4/8/8 w - - 0 1", 0, 500, "the outside passed pawn decoys the king"},
      {"8/8/3k4/p3p3/4P3/3K4/8/8 b - - 0 1", 0, -500, "the same with Black's pawns"},
      {"1k6/p7/P1K5/8/P7/8/8/8 b - - 0 1", 300, 0, "rook pawns, the defender's king in the corner"},
      // Pawn against rook: the pawn queens and the queen beats the rook.
      {"8/1P6/2K5/8/8/8/7r/k7 w - - 0 1", -200, 0, "the pawn side wins: not a rook win"},
      {"8/8/8/7k/1p6/8/1K6/1R6 w - - 0 1", 0, 200, "Black's pawn is blockaded: the rook wins"},
      // Pawn on c7 against the queen, the queen's king far away: stalemate saves it.
      {"8/1KP5/8/8/8/8/7q/k7 b - - 0 1", -640, -30, "c-pawn on the seventh, drawn"},
  };
  for (const Case& c : cases) {
    Position position = positionFrom(c.fen);
    EXPECT_EQ(probe(position, c.before), c.expected) << c.fen << ": " << c.why;
  }
}

}  // namespace
