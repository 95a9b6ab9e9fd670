// The search as a whole: forced mates with their exact scores, won material, draws by
// repetition, the fifty-move rule and stalemate, and deterministic results.

#include "movegen/attacks.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "search/repetition.h"
#include "search/worker.h"
#include "search_support.h"

namespace {
// An independent mate finder by brute force over the legal moves: does the side to move
// mate within n of its own moves?
MoveList solverLists[16];
Move solverMoves[16][MOVE_ROOM];

bool matesWithin(Position& p, int n, int ply) {
  int count = legalMoves(p, findCheckers(p), solverLists[ply], solverMoves[ply]);
  for (int i = 0; i < count; ++i) {
    Move m = solverMoves[ply][i];
    SavedTail tail;
    saveTail(p, tail);
    uint32_t changed, old;
    makeMove(m, p, changed, old, QUEEN);
    int checkInfo = findCheckers(p);
    int replies = legalMoves(p, checkInfo, solverLists[ply + 1], solverMoves[ply + 1]);
    bool mated = replies == 0 && checkInfo != 0;
    bool forced = replies > 0 && n > 1;
    for (int r = 0; forced && r < replies; ++r) {
      Move reply = solverMoves[ply + 1][r];
      SavedTail replyTail;
      saveTail(p, replyTail);
      uint32_t c2, o2;
      makeMove(reply, p, c2, o2, QUEEN);
      forced = matesWithin(p, n - 1, ply + 2);
      unmakeMove(p, replyTail, c2, o2);
      // The reply lists were overwritten by the deeper search: regenerate them.
      legalMoves(p, checkInfo, solverLists[ply + 1], solverMoves[ply + 1]);
    }
    unmakeMove(p, tail, changed, old);
    if (mated || forced) return true;
  }
  return false;
}

// Records the position in the game's history, then plays the move from one square to
// another on it, as the game does.
void playInGame(TestSearch& search, Position& p, const char* from, const char* to) {
  search.history[p.ply] = repetitionKey(p);
  int cell = cellAt(from);
  const uint8_t* list = listOf(p, p.sideToMove);
  int slot = 0;
  for (int s = 0; s < 16; ++s)
    if (list[s] == cell) slot = s;
  uint32_t changed, old;
  makeMove(makeMoveWord(cell, cellAt(to), 0, slot), p, changed, old, QUEEN);
}

int shortestMate(const char* fen, int limit) {
  Position p = fenPosition(fen);
  for (int n = 1; n <= limit; ++n)
    if (matesWithin(p, n, 0)) return n;
  return 0;
}
}  // namespace

TEST(Search, FindsForcedMatesWithTheExactScore) {
  struct Case {
    const char* name;
    const char* fen;
    int mateIn;
  } cases[] = {
      {"back-rank rook mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
      {"back-rank mate for Black", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
      {"two rooks, cut off then mate", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
      {"two rooks for Black", "1r4k1/r7/8/8/8/8/8/7K b - - 0 1", 2},
      {"king and rook against a cornered king", "k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
      {"queen takes on h7, covered by the knight", "6rk/6pp/8/6N1/8/8/8/1Q4K1 w - - 0 1", 1},
      {"rook lift and queen check for Black", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3},
      {"queen and rook against the exposed king", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 3},
      {"two rooks roll the king to the edge", "8/4k3/8/8/8/8/R7/1R4K1 w - - 0 1", 4},
  };
  for (const Case& c : cases) {
    // The brute-force solver confirms that no shorter mate exists.
    int n = c.mateIn;
    EXPECT_EQ(shortestMate(c.fen, n), n) << c.name;
    SearchOutcome outcome = analyse(c.fen, 2 * n + 2);
    bool whiteMates = fenPosition(c.fen).sideToMove == WHITE;
    int expected = whiteMates ? MATE_SCORE - 2 * n : -(MATE_SCORE - 2 * n);
    EXPECT_EQ(outcome.score, expected) << c.name << " (mate in " << n << ") " << c.fen;
  }
}

TEST(Search, WinsMaterialInClearTactics) {
  struct Case {
    const char* name;
    const char* fen;
    const char* move;
    int atLeast;  // from the mover's point of view
  } cases[] = {
      {"knight forks king and rook", "6k1/pp1r3p/8/8/6N1/8/PP5P/4K3 w - - 0 1", "g4f6", 200},
      {"discovered attack on the queen", "4k3/5p2/8/4q3/8/8/4B3/4R1K1 w - - 0 1", "e2b5", 400},
      {"knight fork for Black", "4k3/pp5p/8/6n1/8/8/PP1R3P/6K1 b - - 0 1", "g5f3", 200},
      {"take the hanging queen", "4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1", "d2d5", 800},
  };
  for (const Case& c : cases) {
    SearchOutcome outcome = analyse(c.fen, 6);
    bool white = fenPosition(c.fen).sideToMove == WHITE;
    EXPECT_EQ(moveText(outcome.move), c.move) << c.name;
    EXPECT_GE(white ? outcome.score : -outcome.score, c.atLeast) << c.name;
  }
}

TEST(Search, ThirdRepetitionIsADrawAtTheRoot) {
  // Black, a queen down, can only save itself by bringing back a position for the third time.
  Position p = fenPosition("7k/8/8/8/8/8/Q7/1K4n1 w - - 0 1");
  TestSearch search;
  const char* cycle[4][2] = {{"b1", "c1"}, {"g1", "f3"}, {"c1", "b1"}, {"f3", "g1"}};
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 4; ++i) {
      if (round == 1 && i == 3) break;  // Black to move: Ng1 would repeat for the third time
      playInGame(search, p, cycle[i][0], cycle[i][1]);
    }
  int score = search.thinkQuietly(p, 5);
  EXPECT_EQ(moveText(search.last.bestMove), "f3g1");
  EXPECT_EQ(score, search.last.drawScore);
  EXPECT_EQ(search.last.drawScore, -28) << "one piece each: a draw is worth something to the side to move";
}

// Below the root's first reply, a position met once before already counts as a draw:
// the side that is lost takes the repetition as soon as it reaches it.
TEST(Search, ARepetitionAfterTheFirstReplyIsADraw) {
  // Black has two rooks and a bishop against the queen. After the game's Qg5 Kh7, Qh5+
  // forces Kg8 (nothing can take the queen or come between), and Qg5 brings back the
  // position after the game's Qg5 on the third ply, a quiet move at the horizon. Black's
  // rooks guard e8, so there is no perpetual check that would repeat later.
  Position p = fenPosition("rr4k1/1b4p1/8/8/8/8/3Q1PPP/7K w - - 0 1");
  TestSearch search;
  playInGame(search, p, "d2", "g5");
  playInGame(search, p, "g8", "h7");
  int score = search.thinkQuietly(p, 3);
  EXPECT_EQ(moveText(search.last.bestMove), "g5h5");
  EXPECT_EQ(score, search.last.drawScore);
}

TEST(Search, FiftyMoveRuleDrawsUnlessTheMoveMates) {
  Position lost = fenPosition("7k/8/8/8/8/8/Q7/1K4n1 b - - 0 1");
  lost.ply = 200;
  lost.lastIrreversible = 101;
  TestSearch search;
  EXPECT_EQ(search.thinkQuietly(lost, 4), search.last.drawScore);
  Position mating = fenPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  mating.ply = 201;
  mating.lastIrreversible = 102;
  clearSearchMemory(search.pool);
  EXPECT_EQ(search.thinkQuietly(mating, 4), MATE_SCORE - 2);
  EXPECT_EQ(moveText(search.last.bestMove), "a1a8");
  // Black's only move Kh7 is the hundredth half-move: Qg7 would mate one move too late.
  Position late = fenPosition("7k/5K2/8/6Q1/8/8/8/8 b - - 0 1");
  late.ply = 200;
  late.lastIrreversible = 101;
  clearSearchMemory(search.pool);
  EXPECT_EQ(search.thinkQuietly(late, 4), search.last.drawScore);
  EXPECT_EQ(moveText(search.last.bestMove), "h8h7");
}

TEST(Search, StalemateIsADraw) {
  // White is a queen down, but a rook sacrifice that the king must take stalemates White.
  SearchOutcome outcome = analyse("7k/6Rp/8/8/8/7p/5q1P/7K w - - 0 1", 6);
  EXPECT_EQ(outcome.score, outcome.drawScore);
  // With the pawn on h2 free to move there is no stalemate and White is lost.
  SearchOutcome lost = analyse("7k/6Rp/8/8/8/8/5q1P/7K w - - 0 1", 6);
  EXPECT_LT(lost.score, -300);
}

TEST(Search, SameSearchGivesTheSameNodesScoreAndMove) {
  const char* fen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5";
  SearchOutcome first = analyse(fen, 7);
  SearchOutcome second = analyse(fen, 7);
  EXPECT_EQ(first.nodes, second.nodes);
  EXPECT_EQ(first.score, second.score);
  EXPECT_EQ(first.move, second.move);
  EXPECT_GT(first.nodes, 1000);
}

TEST(Search, RootWithoutLegalMovesPlaysNothing) {
  SearchOutcome mated = analyse("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3);
  EXPECT_EQ(mated.move, NO_MOVE);
  SearchOutcome stalemated = analyse("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3);
  EXPECT_EQ(stalemated.move, NO_MOVE);
}

TEST(Quiescence, CheckmateWithFewEvasionsIsFoundAtTheFrontier) {
  TestSearch search;
  SearchWorker& w = search.worker();
  w.position = fenPosition("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  w.moveStack[3].checkInfo = cellAt("a8");
  EXPECT_EQ(quiesce(w, BLACK, -500, 500, 3), 3 - MATE_SCORE);
  EXPECT_EQ(w.pv[3][1], PV_END_MATE);
}

TEST(Quiescence, StandPatAtOrAboveBetaReturnsAtOnce) {
  TestSearch search;
  SearchWorker& w = search.worker();
  w.position = fenPosition("4k3/8/8/3q4/8/8/3R4/4K3 w - - 0 1");
  w.moveStack[2].checkInfo = 0;
  long before = w.nodes;
  int score = quiesce(w, WHITE, -5000, -4000, 2);
  EXPECT_GE(score, -4000);
  EXPECT_EQ(w.nodes, before) << "no capture examined";
  // In an open window the rook takes the queen.
  int open = quiesce(w, WHITE, -5000, 5000, 2);
  EXPECT_GT(open, 300);
  EXPECT_EQ(moveText(w.pv[2][1] & 0xFFFF), "d2d5");
  EXPECT_NE(w.pv[2][1] & CAPTURE_MARK, 0);
}
