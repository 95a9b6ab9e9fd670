// Hash keys: the random tables, the key rules and the incremental update.

#include <vector>

#include "movegen/attacks.h"
#include "movegen/generate.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"
#include "platform/random.h"
#include "search/fetch_ahead.h"
#include "search/search_support.h"

// Exact literals pin both the raw sequence and the order in which the tables take their numbers,
// so an added, dropped or reordered draw shows up here. Entry 8 of the index and lock tables is
// checked as well because the side-to-move tests below XOR with it.
TEST(HashRandoms, ReproduceTheClassicGeneratorSequence) {
  seedRandom(HASH_SEED);
  const int expected[6] = {11885, 17063, 26853, 18712, 31908, 16066};
  for (int value : expected) EXPECT_EQ(nextRandom(), value);
  initSearchTables();
  initHashRandoms();
  EXPECT_EQ(blackPawnRandoms[0], 4216580325u);
  EXPECT_EQ(whitePawnRandoms[0], 240271042u);
  EXPECT_EQ(indexRandoms[0], 262935638u);
  EXPECT_EQ(lockRandoms[0], 222239086u);
  EXPECT_EQ(indexRandoms[8], 1484655843u);
  EXPECT_EQ(lockRandoms[8], 124844451u);
}

// The two FENs differ in the side letter alone, so XORing their keys cancels the pieces and leaves
// just what the side to move contributes.
TEST(HashKeys, SideToMoveChangesBothKeysByTheSideRandoms) {
  Position white = fenPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  Position black = fenPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3");
  EXPECT_EQ(white.indexKey ^ black.indexKey, indexRandoms[8]);
  EXPECT_EQ(white.lockKey ^ black.lockKey, lockRandoms[8]);
}

// Each pair differs in one state field with the pieces and side unchanged. The stored indexKey and
// lockKey must stay equal, and hashIndexKey must fold the difference in; code that takes indexKey
// as the bucket key would mix such positions up.
TEST(HashKeys, CastlingAndEnPassantOnlyEnterTheBucketKey) {
  struct Pair {
    const char* name;
    const char* a;
    const char* b;
  } pairs[] = {
      {"castling rights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
      {"en-passant cell", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2"},
  };
  for (const Pair& p : pairs) {
    Position a = fenPosition(p.a), b = fenPosition(p.b);
    EXPECT_EQ(a.indexKey, b.indexKey) << p.name;
    EXPECT_EQ(a.lockKey, b.lockKey) << p.name;
    EXPECT_NE(hashIndexKey(a), hashIndexKey(b)) << p.name;
  }
}

TEST(HashKeys, NullMoveTogglesSideKeysAndDisablesEnPassant) {
  Position p = fenPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
  Position before = p;
  toggleNullMove(p);
  EXPECT_EQ(p.sideToMove, BLACK);
  EXPECT_EQ(p.indexKey, computeIndexKey(p));
  EXPECT_EQ(p.lockKey, computeLockKey(p));
  EXPECT_NE(p.epSquare, before.epSquare);
  // If the en-passant cell were still counted, the bucket key would differ from the old one by the
  // side random alone. The inequality shows that its share has gone too.
  EXPECT_NE(hashIndexKey(p), hashIndexKey(before) ^ indexRandoms[8]);
  toggleNullMove(p);
  EXPECT_TRUE(positionsEqual(p, before));
}

namespace {
// Walks every legal move to the given depth, checking after each makeMove that the
// incrementally updated keys equal the keys computed from scratch. Counts the moves of
// each kind met (by the move maker's result code class).
struct KeyWalk {
  // One list per ply, because the loop at each level is still reading its own moves while the
  // recursion fills the next. Eight entries limit a walk to depth 8.
  MoveList lists[8];
  Move legal[8][MOVE_ROOM];
  int castlings = 0, enPassants = 0, promotions = 0, captures = 0, failures = 0;
  int keysAhead = 0, wrongAhead = 0;  // bucket keys computed before the move
  int wrongPawnKeys = 0;              // pawn keys computed before the move
  std::string fen;

  // checkInfo describes the checks against the side to move in position. The root gets it from
  // findCheckers, deeper levels from givesCheck on the move that led there.
  void walk(Position& position, int depth, int checkInfo, int ply) {
    int count = legalMoves(position, checkInfo, lists[ply], legal[ply]);
    int side = position.sideToMove;
    for (int i = 0; i < count; ++i) {
      Move m = legal[ply][i];
      bool promotes = !isCastling(m) && (position.board[moveFrom(m)] & 7) == PAWN &&
                      (cellRank(moveTo(m)) == 8 || cellRank(moveTo(m)) == 1);
      // A promotion is tried with each piece code from QUEEN down to BISHOP; any other move runs
      // once, with QUEEN passed along.
      for (int piece = QUEEN; piece >= (promotes ? BISHOP : QUEEN); --piece) {
        // The check information, the bucket key and the pawn key are predictions, so they must be
        // taken while position still stands before the move; makeMove changes it in place.
        int childCheck = givesCheck(side, m, position);
        uint32_t ahead = 0;
        bool predicted = childBucketKey(position, m, ahead);
        uint32_t pawnsAhead = isCastling(m) ? 0 : pawnKeyAfter(position, moveFrom(m), moveTo(m));
        SavedTail tail;
        saveTail(position, tail);
        uint32_t changed, old;
        int code = makeMove(m, position, changed, old, piece);
        updateKeys(position, old, changed);
        if (code == 0) ++castlings;
        if (code == MADE_EN_PASSANT) ++enPassants;
        if (promotes) ++promotions;
        // Castling is left out because in Chess960 the king may land on a cell that held its own
        // rook, which is no capture.
        if ((old & 0xFF) != EMPTY && !isCastling(m)) ++captures;
        if (predicted) {
          ++keysAhead;
          if (ahead != hashIndexKey(position) && wrongAhead++ < 5)
            ADD_FAILURE() << fen << ": bucket key computed ahead is wrong for " << moveText(m);
        }
        // The pawn key ahead leaves en passant out (it only serves to fetch memory early).
        if (!isCastling(m) && code != MADE_EN_PASSANT && pawnsAhead != position.pawnKey && wrongPawnKeys++ < 5)
          ADD_FAILURE() << fen << ": pawn key computed ahead is wrong for " << moveText(m);
        // All mismatches are counted but just the first five are printed, so one broken rule does
        // not flood the output.
        if (position.indexKey != computeIndexKey(position) || position.lockKey != computeLockKey(position)) {
          if (failures++ < 5) ADD_FAILURE() << fen << " after " << moveText(m);
        }
        if (depth > 1) walk(position, depth - 1, childCheck, ply + 1);
        unmakeMove(position, tail, changed, old);
      }
    }
  }
};
}  // namespace

TEST(HashKeys, IncrementalUpdateMatchesKeysFromScratchForEveryKindOfMove) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
      // Chess960: the king lands on its rook's cell, and the king stays on its cell.
      "r4kr1/8/8/8/8/8/8/R4KR1 w GAga - 0 1",
      "r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1",
      "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
  };
  // One walker serves all positions, so its counters add up. The checks above zero at the end keep
  // the test from passing without having met a castling, an en passant, a promotion or a capture.
  KeyWalk walk;
  for (const char* fen : fens) {
    walk.fen = fen;
    Position p = fenPosition(fen);
    walk.walk(p, 3, findCheckers(p), 0);
  }
  EXPECT_EQ(walk.failures, 0);
  EXPECT_EQ(walk.wrongAhead, 0);
  EXPECT_EQ(walk.wrongPawnKeys, 0);
  EXPECT_GT(walk.keysAhead, 0);
  EXPECT_GT(walk.castlings, 0);
  EXPECT_GT(walk.enPassants, 0);
  EXPECT_GT(walk.promotions, 0);
  EXPECT_GT(walk.captures, 0);
}
