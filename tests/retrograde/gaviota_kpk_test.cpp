// Every legal KPK position against the Gaviota tables that Debian ships (packages
// gaviotatb and libgaviotatb-dev), both through the solver and through the shipped file.

#include <gtest/gtest.h>

#include <filesystem>

#include "bitbase/bitbase.h"
#include "retrograde/retrograde.h"
#include "support.h"

#ifdef KORVANE_GAVIOTA_TABLES
#include <gtb-probe.h>
#endif

namespace {

#ifdef KORVANE_GAVIOTA_TABLES

TEST(GaviotaKpk, EveryLegalPositionAgreesWithGaviota) {
  initTables();
  // The solver's table has to exist before the loop, since lookupOutcome reads solved tables; KPvK
  // also brings in the endgames its pawn can promote into.
  ASSERT_NE(solveEndgame("KPvK"), nullptr);
  Bitbase shipped;
  std::filesystem::path file = std::filesystem::path(KORVANE_BINARY).parent_path() / "KPK.egb";
  ASSERT_EQ(loadBitbase(file.string().c_str(), shipped), 1) << file;

  const char** paths = tbpaths_init();
  paths = tbpaths_add(paths, KORVANE_GAVIOTA_TABLES);
  tb_init(0, tb_CP4, paths);
  tbcache_init(1 << 22, 96);
  ASSERT_TRUE(tb_is_initialized());

  int64_t legal = 0, draws = 0, wins = 0, solverDisagrees = 0, fileDisagrees = 0;
  Position position;
  const uint8_t codes[3] = {WHITE_KING, BLACK_KING, WHITE_PAWN};
  // With a8 = 0, squares 8 to 55 are the seventh rank down to the second, the only ranks a pawn
  // can stand on.
  for (int pawn = 8; pawn < 56; ++pawn) {
    if ((pawn & 7) > 3) continue;  // files a-d; the rest is their mirror image
    for (int wk = 0; wk < 64; ++wk)
      for (int bk = 0; bk < 64; ++bk)
        for (int whiteToMove = 0; whiteToMove < 2; ++whiteToMove) {
          int squares[3] = {wk, bk, pawn};
          int side = whiteToMove ? WHITE : BLACK;
          if (!setUpPosition(position, codes, squares, 3, side) || sideNotToMoveInCheck(position)) continue;
          // Gaviota numbers a1 = 0 ... h8 = 63; ours a8 = 0 ... h1 = 63.
          unsigned whiteSquares[3] = {static_cast<unsigned>(wk ^ 56), static_cast<unsigned>(pawn ^ 56), tb_NOSQUARE};
          // XOR with 56 turns the row round and keeps the file, so a8 = 0 becomes 56. Each square
          // list and piece list ends with its own terminator, which tells Gaviota how many men a
          // side has.
          unsigned blackSquares[2] = {static_cast<unsigned>(bk ^ 56), tb_NOSQUARE};
          unsigned char whitePieces[3] = {tb_KING, tb_PAWN, tb_NOPIECE};
          unsigned char blackPieces[2] = {tb_KING, tb_NOPIECE};
          unsigned info = 0;
          ASSERT_TRUE(tb_probe_WDL_hard(whiteToMove ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE,
                                        whiteSquares, blackSquares, whitePieces, blackPieces, &info));
          // A lone king cannot mate, so each position is either a White win or a draw, and one
          // flag is enough below.
          ASSERT_NE(info, static_cast<unsigned>(tb_BMATE));
          bool gaviotaWin = info == tb_WMATE;
          ++legal;
          (gaviotaWin ? wins : draws)++;

          Outcome o = lookupOutcome(position);
          // Outcomes are seen from the side to move: a White win reads as a win with White to move
          // and as a loss with Black to move.
          bool solverWin = whiteToMove ? o == OUTCOME_WIN : o == OUTCOME_LOSS;
          if (solverWin != gaviotaWin) ++solverDisagrees;
          // Numbers the 24 pawn squares row by row, four files to a row: a7 (8) gives 0 and d2
          // (51) gives 4 * 5 + 3 = 23.
          int64_t pawnIndex = 4 * ((pawn >> 3) - 1) + (pawn & 7);
          // Each pawn square owns 8192 bits, 4096 for each side to move. The last one, pawn d2,
          // White to move and both kings on 63, is 23 * 8192 + 4096 + 4032 + 63 = 196607.
          int64_t bit = pawnIndex * 8192 + whiteToMove * 4096 + bk * 64 + wk;
          bool fileDraw = bitbaseBit(shipped, bit) == BIT_SET;
          // A set bit means White does not win, so the two sources disagree when both flags are
          // equal.
          if (fileDraw == gaviotaWin) ++fileDisagrees;
        }
  }
  tbcache_done();
  tb_done();
  tbpaths_done(paths);

  EXPECT_EQ(legal, 165676);
  EXPECT_EQ(draws, 54394);
  EXPECT_EQ(wins, 111282);
  EXPECT_EQ(solverDisagrees, 0);
  EXPECT_EQ(fileDisagrees, 0);
}

#else

TEST(GaviotaKpk, EveryLegalPositionAgreesWithGaviota) {
  FAIL() << "Gaviota's tables are missing: install gaviotatb and libgaviotatb-dev";
}

#endif

}  // namespace
