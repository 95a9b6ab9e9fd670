// Null move, extensions, the queen-pin test and the quick check test.

#include "search/selectivity.h"
#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"
#include "search/ordering.h"
#include "search/worker.h"
#include "search_support.h"

namespace {
// Puts a position on the search board as node `ply`, with its parent's words.
void setNode(SearchWorker& w, const char* fen, int ply, int checkInfo, int parentCredit, int parentKind,
             int moveCount) {
  w.position = fenPosition(fen);
  w.moveStack[ply].checkInfo = checkInfo;
  w.moveStack[ply].quietCount = moveCount;
  w.moveStack[ply].moveKind = MADE_QUIET;
  w.moveStack[ply - 1].extensionCredit = parentCredit;
  w.moveStack[ply - 1].moveKind = parentKind;
}
}  // namespace

TEST(Extensions, CreditInThirtySecondsOfAPly) {
  TestSearch search;
  SearchWorker& w = search.worker();
  const char* middle = "r2qk3/pp5p/8/8/8/8/PP5P/R2QK3 w - - 0 1";
  const char* single = "r3k3/pp5p/8/8/8/8/PP5P/R3K3 w - - 0 1";
  struct Case {
    const char* name;
    int checkInfo, parentCredit, parentKind, moveCount, moveClass, givesCheck, moveTo;
    int depth, expectedDepth, expectedCredit;
  } cases[] = {
      {"a check adds a whole ply", 0, 0, MADE_QUIET, 20, MADE_QUIET, 40, 50, 5, 5, 0},
      {"a pawn to the seventh adds a whole ply", 0, 8, MADE_QUIET, 20, MADE_PAWN_TO_SEVENTH, 0, 50, 5, 5, 8},
      {"a single reply adds three quarters", 0, 0, MADE_QUIET, 1, MADE_QUIET, 0, 50, 5, 4, 24},
      {"two single replies in a row add a ply", 0, 24, MADE_QUIET, 1, MADE_QUIET, 0, 50, 5, 5, 16},
      {"a recapture adds three quarters", 0, 0, 50, 20, 50, 0, 50, 5, 4, 24},
      {"a recapture out of check adds a quarter", 55, 0, 50, 20, 50, 0, 50, 5, 4, 8},
      {"a recapture with one piece each adds a ply", 0, 0, 50, 20, 50, 0, 50, 5, 5, 0},
      {"a mate threat adds half a ply", 0, 0, MADE_QUIET, 20, CLASS_MATE_THREAT, 0, 50, 5, 4, 16},
      {"two moves add a quarter", 0, 0, MADE_QUIET, 2, MADE_QUIET, 0, 50, 5, 4, 8},
      {"an ordinary move keeps the credit", 0, 20, MADE_QUIET, 20, MADE_QUIET, 0, 50, 5, 4, 20},
  };
  for (const Case& c : cases) {
    bool onePieceEach = std::string(c.name).find("one piece each") != std::string::npos;
    setNode(w, onePieceEach ? single : middle, 3, c.checkInfo, c.parentCredit, c.parentKind, c.moveCount);
    Move move = makeMoveWord(cellAt("a1"), c.moveTo, 0, QUEENSIDE_ROOK_SLOT);
    int childDepth = computeExtension(w, c.depth, 3, c.moveClass, move, c.givesCheck);
    EXPECT_EQ(childDepth, c.expectedDepth) << c.name;
    EXPECT_EQ(w.moveStack[3].extensionCredit, c.expectedCredit) << c.name;
  }
}

TEST(Extensions, RecaptureIsNoLongerATradeForTheChild) {
  TestSearch search;
  SearchWorker& w = search.worker();
  setNode(w, "r2qk3/pp5p/8/8/8/8/PP5P/R2QK3 w - - 0 1", 3, 0, 0, 50, 20);
  w.moveStack[3].moveKind = 50;
  computeExtension(w, 1, 3, 50, makeMoveWord(cellAt("a1"), 50, 0, QUEENSIDE_ROOK_SLOT), 0);
  EXPECT_EQ(w.moveStack[3].moveKind, MADE_QUIET);
  EXPECT_EQ(w.moveStack[4].fewMovesLimit, 1) << "a frontier child with an ordinary move";
}

TEST(Extensions, CapturingTheLastPieceAfterACaptureSeesThePawnEnding) {
  TestSearch search;
  SearchWorker& w = search.worker();
  setNode(w, "4k3/pp5p/8/8/8/8/PP5P/4K3 w - - 0 1", 3, 0, 0, MADE_CAPTURE, 20);
  Move move = makeMoveWord(cellAt("a1"), cellAt("a7"), 0, QUEENSIDE_ROOK_SLOT);
  EXPECT_EQ(computeExtension(w, 4, 3, MADE_LAST_PIECE_CAPTURE, move, 0), 6);
  setNode(w, "4k3/pp5p/8/8/8/8/PP5P/4K3 w - - 0 1", 5, 0, 0, MADE_CAPTURE, 20);
  EXPECT_EQ(computeExtension(w, 4, 5, MADE_LAST_PIECE_CAPTURE, move, 0), 5);
  EXPECT_EQ(w.moveStack[4].fewMovesLimit, 2);
}

TEST(QueenPin, OnlyABishopOnADiagonalOrARookOnALinePins) {
  struct Case {
    const char* fen;
    const char* queen;
    bool pinned;
  } cases[] = {
      {"4k3/8/8/8/7b/8/5Q2/4K3 w - - 0 1", "f2", true},      // bishop behind on the diagonal
      {"4k3/4r3/8/8/8/8/4Q3/4K3 w - - 0 1", "e2", true},     // rook behind on the file
      {"4k3/4b3/8/8/8/8/4Q3/4K3 w - - 0 1", "e2", false},    // a bishop on a file does not pin
      {"4k3/4q3/8/8/8/8/4Q3/4K3 w - - 0 1", "e2", false},    // an enemy queen behind does not count
      {"4k3/4r3/8/8/8/4N3/4Q3/4K3 w - - 0 1", "e2", false},  // the knight stands in between
      {"4k3/4r3/8/8/8/8/4Q3/4N1K1 w - - 0 1", "e2", false},  // not on a line with the king
  };
  for (const Case& c : cases) {
    Position p = fenPosition(c.fen);
    EXPECT_EQ(isQueenPinned(p, cellAt(c.queen), WHITE), c.pinned) << c.fen;
  }
}

TEST(NullMove, IsNotTriedWhereItCouldMislead) {
  TestSearch search;
  SearchWorker& w = search.worker();
  initSearchTables();
  clearSearchMemory(search.pool);
  w.nullMoveAllowed = 1;
  const char* ahead = "r3k3/pp5p/8/8/8/8/PP5P/QQ2K3 w - - 0 1";  // White far ahead
  struct Case {
    const char* name;
    const char* fen;
    int depth, noNull, checkInfo;
  } cases[] = {
      {"below another null move", ahead, 5, 1, 0},
      {"at depth 2", ahead, 2, 0, 0},
      {"in check", ahead, 5, 0, 30},
      {"with pawns and one minor piece", "4k3/pp5p/8/8/8/8/PP5P/2B1K3 w - - 0 1", 5, 0, 0},
      {"with few moves and little material", "k7/p7/P7/8/8/5ppp/5PPP/4BRK1 w - - 0 1", 5, 0, 0},
  };
  for (const Case& c : cases) {
    setNode(w, c.fen, 3, c.checkInfo, 0, MADE_QUIET, 20);
    EXPECT_EQ(tryNullMove(w, WHITE, 3, c.depth, -200, -100, c.noNull ? NO_NULL_MOVE : NULL_MOVE_ALLOWED),
              NULL_MOVE_NO_CUTOFF)
        << c.name;
  }
  // Far ahead with plenty of material, passing still leaves White above beta.
  setNode(w, ahead, 3, 0, 0, MADE_QUIET, 20);
  search.pool.signals.timeBudget = 1.0e6f;
  EXPECT_EQ(tryNullMove(w, WHITE, 3, 5, -200, -100, NULL_MOVE_ALLOWED), -100);
  Position after = w.position;
  EXPECT_TRUE(positionsEqual(after, fenPosition(ahead))) << "the null move is taken back";
}

// The check test's quick answers settle many moves without the full test: its answer must
// be the full test's for every move, whatever kind of check the move gives or uncovers.
TEST(QuickCheckTest, AgreesWithTheFullTestOnEveryMove) {
  struct Case {
    const char* fen;
    bool someMoveChecks;
  } cases[] = {
      {"5k2/8/8/8/8/8/8/R3K2R w KQ - 0 1", true},   // castling short checks with the rook
      {"4k3/8/8/4N3/8/8/8/4R1K1 w - - 0 1", true},  // every knight move uncovers the rook
      {"7k/8/8/8/8/8/1P6/B5K1 w - - 0 1", true},    // the pawn leaves the bishop's diagonal
      {"r2k4/1P6/8/8/8/8/8/4K3 w - - 0 1", true},   // promotions, with and without capture
      {"8/8/8/R2pP2k/8/8/8/4K3 w - d6 0 1", true},  // en passant empties the rook's rank
      {"8/8/8/3k4/8/4P3/3P4/4K3 w - - 0 1", true},  // pawn pushes and pawn checks
      {"4k3/8/3K4/8/8/8/8/8 w - - 0 1", false},     // a king never gives check itself
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", true},
      {"r3k2r/ppp2ppp/2n5/3qp3/1b6/2NP1N2/PPP2PPP/R1BQKB1R b KQkq - 0 1", true},
      // Busy positions with promotions on both sides and sliders near the kings.
      {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", false},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
  };
  for (const Case& c : cases) {
    const char* fen = c.fen;
    Position p = fenPosition(fen);
    int side = p.sideToMove;
    MoveList list;
    list.checkInfo = 0;
    if (side == WHITE)
      generateWhiteMoves(p, list);
    else
      generateBlackMoves(p, list);
    addKnightPromotions(p, list);
    int checks = 0, moves = 0;
    forEachGenerated(list, [&](Move m) {
      int full = givesCheckFully(side, m, p);
      EXPECT_EQ(givesCheck(side, m, p), full) << fen << " move " << m;
      if (full != 0) ++checks;
      ++moves;
    });
    EXPECT_GT(moves, 0) << fen;
    EXPECT_EQ(checks > 0, c.someMoveChecks) << fen;
  }
}
