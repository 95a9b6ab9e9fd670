/*
 * Searches a fixed list of positions one after another through a single search pool and adds up
 * their node counts. The pool is prepared and given its thread count once, then its memory and
 * table age are reset before each search, so no position profits from the one before. Each result
 * is printed as it arrives, and the totals follow after the loop. The pool is closed last, once
 * nothing reads from it any more.
 */
#include "control/bench.h"

#include <cstdio>
#include <cstring>

#include "movegen/fen.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "search/think.h"
#include "search/threads.h"
#include "search/transposition.h"
#include "search/worker.h"

namespace {
// Also the fallback for a depth outside 1 to BENCH_MAX_DEPTH.
constexpr int BENCH_DEPTH = 9;
constexpr int BENCH_MAX_DEPTH = 30;  // a deeper run, for measuring a parallel search

// Editing, adding or removing an entry changes the node total, so totals compare only between runs
// over the same list. The Chess960 entries give castling rights as rook files, such as HFhf, which
// parseFen has to accept.
const char* const BENCH_POSITIONS[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 2 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    // Middlegames, many with tactics.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p3/2B1P3/2NP1N2/PPP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ - 0 9",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1P2PN2/PB1NBPPP/R2Q1RK1 w - - 0 11",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/1p2q1pp/2b1pr2/p1pp4/6Q1/1P1PP1R1/P1PN2PP/5RK1 w - - 0 1",
    "r1bqkb1r/4npp1/p1p4p/1p1pP1B1/8/1B6/PPPN1PPP/R2Q1RK1 w kq - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    // Endgames.
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/1p1k4/p1p1p3/P1P1P3/1P1K4/8/8 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/3R4 w - - 0 1",
    "6k1/5pp1/7p/8/8/7P/5PP1/3N2K1 w - - 0 1",
    "8/8/8/3k4/8/3K4/3P4/8 w - - 0 1",
    "8/3k4/8/8/8/8/3KB3/3N4 w - - 0 1",
    // Chess960 starts.
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9",
    "nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN w GBgb - 0 1",
    // Forced mates.
    "6rk/6pp/8/6N1/8/8/8/1Q4K1 w - - 0 1",
    "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1",
    "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1",
    "8/4k3/8/8/8/8/R7/1R4K1 w - - 0 1",
    "8/8/8/4k3/8/8/R7/1R4K1 w - - 0 1",
};

}  // namespace

// Sets count from the array itself, so it follows the list when entries are added. The pointer
// refers to static storage: it stays valid for the whole run and must not be freed.
const char* const* benchPositions(int& count) {
  count = static_cast<int>(sizeof(BENCH_POSITIONS) / sizeof(BENCH_POSITIONS[0]));
  return BENCH_POSITIONS;
}

int runBench(int depth, int threads) {
  // Too large a depth is replaced, not clamped: 31 searches to 9, not to 30. The thread count is
  // clamped instead, so 0 becomes 1.
  if (depth <= 0 || depth > BENCH_MAX_DEPTH) depth = BENCH_DEPTH;
  if (threads < 1) threads = 1;
  if (threads > MAX_SEARCH_THREADS) threads = MAX_SEARCH_THREADS;
  // The signature is counted with the table of the default size.
  SearchPool pool;
  prepareQuietSearch(pool, DEFAULT_HASH_MEGABYTES);
  setSearchThreadCount(pool, threads);
  const int count = static_cast<int>(sizeof(BENCH_POSITIONS) / sizeof(BENCH_POSITIONS[0]));
  long total = 0;
  long start = clockMs();
  for (int i = 0; i < count; ++i) {
    const char* fen = BENCH_POSITIONS[i];
    Position position;
    clearPosition(position);
    // An entry that does not parse is reported and skipped; it adds nothing to the total and the
    // run goes on.
    if (!parseFen(fen, static_cast<int>(std::strlen(fen)), position)) {
      std::printf("Position %d: invalid FEN %s\n", i + 1, fen);
      continue;
    }
    // Every position starts from the same table and age, so the counts never drift.
    clearSearchMemory(pool);
    pool.table.age = 0;
    // Taken after the clearing, so a position's time covers its search alone, while the time of
    // the run also includes clearing and printing.
    long positionStart = clockMs();
    SearchRequest request = quietSearchRequest(position, depth);
    request.threads = threads;
    SearchResult result = think(pool, request);
    int score = result.score;
    long milliseconds = clockMs() - positionStart;
    Move best = result.bestMove;
    // Stays "none" when the search returns no move.
    char text[8] = "none";
    if (best != NO_MOVE) perftMoveText(position, best, promotionPiece(best), text);
    long nodes = totalNodes(pool);
    total += nodes;
    std::printf("Position %2d/%d: bestmove %s score %d nodes %ld time %ld ms  %s\n", i + 1, count, text, score, nodes,
                milliseconds, fen);
    std::fflush(stdout);
  }
  long elapsed = clockMs() - start;
  std::printf("\nNodes searched: %ld\n", total);
  // Whole-number division: 3000000 nodes in 1500 ms give 2000000. A run too short for the clock to
  // measure prints 0 instead of dividing by zero.
  std::printf("Nodes/second: %ld\n", elapsed > 0 ? total * 1000 / elapsed : 0);
  std::printf("Threads: %d, time: %ld ms\n", threads, elapsed);
  std::fflush(stdout);
  // The helpers end before the process does.
  closeSearchPool(pool);
  return 0;
}
