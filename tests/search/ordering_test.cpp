// Move ordering: captures by victim and attacker, hash move and killer, knight
// promotions, evasions, and the killer and history updates.

#include <algorithm>
#include <cstring>
#include <vector>

#include "movegen/generate.h"
#include "search/ordering.h"
#include "search/worker.h"
#include "search_support.h"

namespace {
// Reads moves[0] to moves[quietCount - 1], which is valid once orderMoves or orderEvasions has
// packed the list and made quietCount its whole length. On a freshly generated list the captures
// start at index 1 and the quiet moves at QUIET_OFFSET + 1, so this would return the wrong moves.
std::vector<std::string> flat(const MoveList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.quietCount; ++i) out.push_back(moveText(list.moves[i]));
  return out;
}

// White's moves with the captures already sorted, as the ordering finds them.
void generateSorted(Position& p, MoveList& list) {
  // Zero tells the generator that White is not in check, so callers must pass such a position.
  list.checkInfo = 0;
  generateWhiteMoves(p, list);
  int32_t sortKeys[MOVE_ROOM];
  orderCaptures(p, list, sortKeys);
}

// Builds a move word from two squares without asking whether the move is legal or was generated.
// To equal a generated move it must carry the same slot, the index of the piece in the mover's
// piece list. Pawn moves get 3 in the promotion field and other moves 0.
Move moveOf(const Position& p, const char* from, const char* to) {
  int f = cellAt(from);
  const uint8_t* list = listOf(p, p.sideToMove);
  // Stays 0 when the side to move has no piece on the from square, as with the stale h2h4 below.
  int slot = 0;
  for (int s = 0; s < 16; ++s)
    if (list[s] == f) slot = s;
  int promotion = (p.board[f] & 7) == PAWN ? 3 : 0;
  return makeMoveWord(f, cellAt(to), promotion, slot);
}
}  // namespace

TEST(MoveOrdering, CapturesByMostValuableVictimThenLeastValuableAttacker) {
  TestSearch search;
  SearchWorker& w = search.worker();
  Position p = fenPosition("k7/8/8/3r3q/2P5/5p2/8/K2Q3R w - - 0 1");
  MoveList list;
  generateWhiteCaptures(p, list);
  orderCaptures(p, list, w.sortKeys);
  std::vector<std::string> order;
  // orderMoves has not run here, so the captures still occupy indices 1 to captureCount. The two
  // captures on d5 share a victim and are separated by the attacker alone, 3980 against 3120. A
  // negative key such as -160 puts a capture last but does not drop it.
  for (int i = 1; i <= list.captureCount; ++i) order.push_back(moveText(list.moves[i]));
  // Rook takes queen 7170, pawn takes rook 3980, queen takes rook 3120, queen takes pawn -160.
  EXPECT_EQ(order, (std::vector<std::string>{"h1h5", "c4d5", "d1d5", "d1f3"}));
}

TEST(MoveOrdering, HashMoveThatIsAlsoTheKillerIsListedOnce) {
  Position p = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q4 w - - 0 1");
  MoveList list;
  generateSorted(p, list);
  // Must be taken before orderMoves, which changes the meaning of both counts: quietCount becomes
  // the length of the whole list and captureCount the length of its front part.
  int total = list.captureCount + list.quietCount;
  Move quiet = moveOf(p, "d1", "d3");
  orderMoves(quiet, list, quiet);
  std::vector<std::string> order = flat(list);
  EXPECT_EQ(list.quietCount, total);
  EXPECT_EQ(order[0], "d1d3");
  EXPECT_EQ(order[1], "c4d5");
  EXPECT_EQ(order[2], "d1d5");
  EXPECT_EQ(list.captureCount, 3) << "hash move and two captures; the killer is not counted twice";
  EXPECT_EQ(std::count(order.begin(), order.end(), "d1d3"), 1);
}

// Every choice of hash move (none, a capture, any quiet move) and killer (none, any quiet
// move, the hash move itself): the list is the hash move, the captures, the killer, then
// every other quiet move in generation order, each move exactly once.
TEST(MoveOrdering, QuietMovesKeepTheirOrderAroundTheHashMoveAndKiller) {
  Position p = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q3R w - - 0 1");
  MoveList generated;
  generateSorted(p, generated);
  std::vector<Move> captures(generated.moves + 1, generated.moves + 1 + generated.captureCount);
  std::vector<Move> quiets(generated.moves + QUIET_OFFSET + 1,
                           generated.moves + QUIET_OFFSET + 1 + generated.quietCount);
  ASSERT_GT(quiets.size(), 10u);
  // The last capture is the useful choice of hash move: c4d5 leads the captures anyway, while d1d5
  // has to be lifted over it.
  std::vector<Move> hashChoices = {static_cast<Move>(NO_MOVE), captures.back()};
  hashChoices.insert(hashChoices.end(), quiets.begin(), quiets.end());
  std::vector<Move> killerChoices = {static_cast<Move>(NO_MOVE)};
  killerChoices.insert(killerChoices.end(), quiets.begin(), quiets.end());
  for (Move hash : hashChoices)
    for (Move killer : killerChoices) {
      std::vector<Move> expected;
      if (hash != NO_MOVE) expected.push_back(hash);
      for (Move m : captures)
        if (m != hash) expected.push_back(m);
      bool killerListed = killer != NO_MOVE && killer != hash;
      if (killerListed) expected.push_back(killer);
      for (Move m : quiets)
        if (m != hash && m != killer) expected.push_back(m);
      // orderMoves rewrites the list in place, so each pair starts from a fresh copy.
      MoveList list = generated;
      orderMoves(hash, list, killer);
      ASSERT_EQ(std::vector<Move>(list.moves, list.moves + list.quietCount), expected)
          << "hash " << moveText(hash) << ", killer " << moveText(killer);
      // A capture used as hash move is already in captures.size() and adds nothing. With two
      // captures, a quiet hash move and a different killer give 2 + 1 + 1 = 4, while d1d5 as hash
      // move without a killer gives 2.
      int front = static_cast<int>(captures.size()) + (hash != NO_MOVE && hash != captures.back() ? 1 : 0) +
                  (killerListed ? 1 : 0);
      EXPECT_EQ(list.captureCount, front);
    }
}

TEST(MoveOrdering, KillerFollowsTheCapturesAndAStaleHashMoveIsIgnored) {
  Position p = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q4 w - - 0 1");
  MoveList list;
  generateSorted(p, list);
  Move stale = moveOf(p, "h2", "h4");  // no piece there: not in the list
  orderMoves(stale, list, moveOf(p, "a1", "b1"));
  std::vector<std::string> order = flat(list);
  EXPECT_EQ(order[0], "c4d5");
  EXPECT_EQ(order[1], "d1d5");
  EXPECT_EQ(order[2], "a1b1");
  EXPECT_EQ(list.captureCount, 3);
}

TEST(MoveOrdering, PawnPromotionsAlsoComeAsKnightPromotionsAtTheEnd) {
  TestSearch search;
  SearchWorker& w = search.worker();
  Position p = fenPosition("2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  MoveList list;
  list.checkInfo = 0;
  generateWhiteMoves(p, list);
  int total = list.captureCount + list.quietCount;
  // The captures are sorted before the knight promotions are added, and those must then stay
  // behind everything else.
  orderCaptures(p, list, w.sortKeys);
  addKnightPromotions(p, list);
  // With neither a hash move nor a killer this just packs the list from index 0, which the index
  // arithmetic below relies on.
  orderMoves(NO_MOVE, list, NO_MOVE);
  EXPECT_EQ(list.quietCount, total + 2) << "b8 push and the capture on c8, each once more as a knight";
  Move last = list.moves[list.quietCount - 1];
  Move beforeLast = list.moves[list.quietCount - 2];
  // The promotion field holds the piece code less 3. moveText prints squares alone, so a knight
  // promotion has to be recognised by this field.
  EXPECT_EQ(movePromotion(last), KNIGHT - 3);
  EXPECT_EQ(movePromotion(beforeLast), KNIGHT - 3);
  EXPECT_EQ(moveText(list.moves[0]), "b7c8") << "the capture of the rook leads";
}

TEST(MoveOrdering, EvasionsKeepGeneratedOrderBehindTheHashMove) {
  Position check = fenPosition("4k3/8/8/8/8/3n4/8/3RK2R w K - 0 1");  // the knight on d3 checks
  MoveList list;
  // In check, checkInfo holds the cell of the checking piece.
  list.checkInfo = cellAt("d3");
  generateWhiteEvasions(check, list);
  std::vector<std::string> generated;
  forEachGenerated(list, [&](Move m) { generated.push_back(moveText(m)); });
  int captures = list.captureCount;
  // Quiet moves are counted from 1 after QUIET_OFFSET, so the last is at + quietCount, not one
  // less. It has to be read before orderEvasions rearranges the list.
  Move hash = list.moves[QUIET_OFFSET + list.quietCount];  // the last quiet evasion
  orderEvasions(hash, list);
  std::vector<std::string> order = flat(list);
  ASSERT_EQ(order.size(), generated.size());
  EXPECT_EQ(order[0], generated.back());
  generated.pop_back();
  EXPECT_EQ(std::vector<std::string>(order.begin() + 1, order.end()), generated);
  // Unlike orderMoves, orderEvasions does not count a quiet hash move into captureCount.
  EXPECT_EQ(list.captureCount, captures);
  EXPECT_GT(captures, 0);
}

TEST(MoveOrdering, GoodQuietMovesFeedKillerAndHistoryCaptureDoNot) {
  TestSearch search;
  SearchWorker& w = search.worker();
  w.position = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q4 w - - 0 1");
  std::memset(w.historyTable, 0, sizeof(w.historyTable));
  Move quiet = moveOf(w.position, "d1", "d3");
  Move capture = moveOf(w.position, "c4", "d5");
  // Cleared first, so that the check after the capture shows that recordGoodMove left the entry
  // alone.
  w.killerMoves[4] = NO_MOVE;
  recordGoodMove(w, capture, 4, 6, WHITE);
  EXPECT_EQ(w.killerMoves[4], NO_MOVE);
  recordGoodMove(w, quiet, 4, 2, WHITE);
  EXPECT_EQ(w.killerMoves[4], quiet);
  // The low 14 bits of the move word index the history, and the first index is 0 for White. The
  // same quiet move adds nothing with a fourth argument of 2 and 10 with 3, though both calls may
  // set the killer.
  EXPECT_EQ(w.historyTable[0][quiet & 0x3FFF], 0);
  recordGoodMove(w, quiet, 4, 3, WHITE);
  EXPECT_EQ(w.historyTable[0][quiet & 0x3FFF], 10);
  EXPECT_EQ(w.historyTable[1][quiet & 0x3FFF], 0);
}

TEST(MoveOrdering, HistorySortsTheQuietTailBestFirst) {
  TestSearch search;
  SearchWorker& w = search.worker();
  w.position = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q4 w - - 0 1");
  std::memset(w.historyTable, 0, sizeof(w.historyTable));
  MoveList list;
  generateSorted(w.position, list);
  // sortByHistory needs the packed list, where captureCount marks the start of the quiet tail.
  orderMoves(NO_MOVE, list, NO_MOVE);
  Move favourite = moveOf(w.position, "a1", "a2");
  w.historyTable[0][favourite & 0x3FFF] = 50;
  std::vector<std::string> before = flat(list);
  sortByHistory(w, WHITE, list);
  std::vector<std::string> after = flat(list);
  // With two captures and no hash move or killer, the tail starts at index 2. a1a2 has the one
  // nonzero history entry, so it must come first there.
  EXPECT_EQ(after[list.captureCount], "a1a2");
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + list.captureCount),
            std::vector<std::string>(before.begin(), before.begin() + list.captureCount));
}

TEST(MoveOrdering, PromotedRootMoveLeadsAndAQuietLeaderSinksBehindCaptures) {
  TestSearch search;
  SearchWorker& w = search.worker();
  w.position = fenPosition("k7/8/8/3r4/2P5/8/8/K2Q4 w - - 0 1");
  MoveList list;
  generateSorted(w.position, list);
  Move quietLeader = moveOf(w.position, "d1", "d3");
  // The front now counts 3: the quiet leader and two captures.
  orderMoves(quietLeader, list, NO_MOVE);  // d1d3, c4d5, d1d5, quiet moves...
  Move newBest = moveOf(w.position, "a1", "b2");
  promoteRootMove(w.position, list, newBest);
  std::vector<std::string> order = flat(list);
  EXPECT_EQ(order[0], "a1b2");
  EXPECT_EQ(order[1], "c4d5");
  EXPECT_EQ(order[2], "d1d5");
  EXPECT_EQ(order[3], "d1d3");
  // The new leader joins the front and the old one stays in it behind the captures, so the count
  // grows from 3 to 4 and d1d3 at index 3 still precedes the other quiet moves.
  EXPECT_EQ(list.captureCount, 4);
}
