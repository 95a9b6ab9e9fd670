// The game record's text and moves, taking moves back, and the rules that end a game.

#include "control/game.h"

#include <gtest/gtest.h>

#include "movegen/validate.h"
#include "protocol/move_text.h"
#include "protocol/protocol_support.h"

namespace {

using GameRecordTest = RecordedGameTest;

// Each expected text fills seven characters: piece letter or none for a pawn, from cell, a dash or
// x, to cell, then spaces, a check mark or the promotion piece.
TEST_F(GameRecordTest, EntriesHoldTheMoveTextByPly) {
  Position board = positionFrom("r3k2r/6P1/8/2b5/8/8/8/R3K1NR w KQkq - 0 1");
  // The start is stored first because play advances the board it is given.
  game.start = board;
  // The last move gives check too: with the rook gone to h7, the queen on g8 sees the king on c8
  // along the empty rank, yet the entry ends in =Q.
  play(board, {"g1f3", "c5b4", "e1e2", "e8c8", "a1a2", "d8d2", "f3d2", "h8h7", "g7g8q"});
  // A promotion shows its piece where a check mark would go.
  const char* expected[] = {"Ng1-f3 ", "Bc5-b4+", "Ke1-e2 ", "O-O-O  ", "Ra1-a2 ",
                            "Rd8-d2+", "Nf3xd2 ", "Rh8-h7 ", "g7-g8=Q"};
  ASSERT_EQ(game.record.count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(game.record.entries[i].text, expected[i]) << i;
  EXPECT_STREQ(lastMoveText(game), "g7-g8=Q");

  Position knight = positionFrom("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1");
  clearGameRecord(game);
  play(knight, {"e7e8n"});
  EXPECT_STREQ(game.record.entries[0].text, "e7-e8=N");
  Position passant = positionFrom("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  clearGameRecord(game);
  play(passant, {"e5d6"});
  EXPECT_STREQ(game.record.entries[0].text, "e5-d6  ") << "the en-passant cell is empty";
}

TEST_F(GameRecordTest, GameFromBlackToMoveStartsInTheSecondEntry) {
  Position board = positionFrom("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  // With Black to move the ply starts at 2, and a move's entry index is its ply less one, so entry
  // 0 stays empty and two moves give a count of 3.
  game.start = board;
  play(board, {"e8d7", "e2e4"});
  EXPECT_EQ(game.record.count, 3);
  EXPECT_STREQ(game.record.entries[0].text, "");
  EXPECT_STREQ(game.record.entries[1].text, "Ke8-d7 ");
  EXPECT_STREQ(game.record.entries[2].text, "e2-e4  ");
}

TEST_F(GameRecordTest, TakingBackReplaysTheRecord) {
  Position board = positionFrom(START_FEN);
  play(board, {"e2e4", "e7e5", "g1f3", "b8c6"});
  Position afterTwo = positionAfter("startpos", {"e2e4", "e7e5"});
  // Ply 1 is the start position, so four moves lead to ply 5, and ply 3 is the position after two
  // of them.
  replayGame(game, board, board.ply - 2);
  EXPECT_TRUE(positionsEqual(board, afterTwo));
  replayGame(game, board, board.ply - 1);
  EXPECT_TRUE(positionsEqual(board, positionAfter("startpos", {"e2e4"})));
  // The next move overwrites the entry of its own ply.
  play(board, {"c7c5"});
  EXPECT_EQ(game.record.count, 2);
  EXPECT_STREQ(game.record.entries[1].text, "c7-c5  ");
  replayGame(game, board, 1);
  EXPECT_TRUE(positionsEqual(board, positionFrom(START_FEN)));
}

TEST_F(GameRecordTest, LongGamesKeepRecordingEveryMove) {
  Position board = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  game.start = board;
  // Four moves bring the position back, and move 1999 is the cycle's last (1999 % 4 is 3).
  // Recording goes on although repetition and the fifty-move rule would long have ended the game.
  const char* cycle[] = {"a1a2", "e8d8", "a2a1", "d8e8"};
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(playAndRecord(game, board, cycle[i % 4])) << i;
  EXPECT_EQ(game.record.count, 2000);
  EXPECT_STREQ(game.record.entries[1999].text, "Kd8-e8 ");
  EXPECT_STREQ(lastMoveText(game), "Kd8-e8 ");
}

TEST_F(GameRecordTest, RepetitionAndFiftyMovesEndTheGame) {
  Position board = positionFrom(START_FEN);
  play(board, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_FALSE(gameOverTest(game, board).over) << "the start position has occurred twice";
  // Eight moves in, the start position stands for the third time, its first occurrence being the
  // one before any move.
  play(board, {"g1f3", "g8f6", "f3g1", "f6g8"});
  GameEnd end = gameOverTest(game, board);
  EXPECT_TRUE(end.over && end.repeated && !end.fiftyMoves);
  EXPECT_EQ(game.result, RESULT_DRAW);

  Position quiet = positionFrom("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  // The counters are set by hand instead of playing the moves: 130 - 31 is 99 half-moves, one
  // short of the limit, and 130 - 30 is 100, which ends the game.
  quiet.ply = 130;
  quiet.lastIrreversible = 31;
  EXPECT_FALSE(gameOverTest(game, quiet).over);
  quiet.lastIrreversible = 30;
  end = gameOverTest(game, quiet);
  EXPECT_TRUE(end.over && end.fiftyMoves && !end.repeated);
}

}  // namespace
