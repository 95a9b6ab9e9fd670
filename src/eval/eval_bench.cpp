/*
 * Builds a fixed set of positions by random legal walks from a dozen FENs and times the static
 * evaluation over it. runEvalBench sets up the tables first, since the evaluation reads them, then
 * collects the positions once and reuses them for two timed runs on one private pawn cache. The
 * cold run spoils the cache entry before each evaluation, while the warm run starts from whatever
 * the cold one left. Fixed seeds make the set the same each time, so the checksum changes when
 * scores do.
 */
#include "eval/eval_bench.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "board/keys.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/tables.h"
#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/geometry.h"
#include "movegen/make_move.h"
#include "movegen/perft.h"

namespace {

const char* const BENCH_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/2N1PN2/PPQ2PPP/2RR2K1 b - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/5ppp/8/8/8/8/r4PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/8/3P4/6P1/5PK1/8 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/pp3ppp/2n5/8/8/2B5/PP3PPP/4K3 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/2b5/5B2 w - - 0 1",
    "3q2k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1",
};
// Each walk stores its start plus up to 10 positions, so 12 FENs times 4 walks times 11 gives at
// most 528, well within the 1024 that runEvalBench reserves.
constexpr int WALKS_PER_FEN = 4;
constexpr int WALK_PLIES = 10;

// A small linear-congruential generator of its own, so that the walks do not depend
// on (or disturb) the engine's random sequence.
unsigned nextSeed(unsigned& state) {
  state = state * 1103515245u + 12345u;
  // The low bits of such a generator repeat with short periods, and the caller takes a remainder,
  // so the lowest eight are dropped.
  return state >> 8;
}

}  // namespace

int walkPositions(const char* fen, int plies, unsigned seed, Position* out, int room) {
  Position position;
  clearPosition(position);
  if (room <= 0 || !parseFen(fen, static_cast<int>(std::strlen(fen)), position)) return 0;
  // Static buffers are shared by all calls, so only one thread at a time may run this.
  static MoveList list;
  static Move legal[MOVE_ROOM];
  int stored = 0;
  out[stored++] = position;
  for (int ply = 0; ply < plies && stored < room; ++ply) {
    int count = legalMoves(position, findCheckers(position), list, legal);
    if (count == 0) break;
    // count is above zero here because the loop has just ended on a position without moves.
    Move move = legal[nextSeed(seed) % count];
    uint32_t changed, old;
    makeMove(move, position, changed, old, QUEEN);
    out[stored++] = position;
  }
  return stored;
}

int collectEvalPositions(Position* out, int room) {
  int stored = 0;
  unsigned seed = 20240601u;
  // Each walk gets its own seed. Once the array is full, room - stored is 0 and the remaining
  // walks store nothing.
  for (const char* fen : BENCH_FENS)
    for (int walk = 0; walk < WALKS_PER_FEN; ++walk)
      stored += walkPositions(fen, WALK_PLIES, nextSeed(seed), out + stored, room - stored);
  return stored;
}

int runEvalBench() {
  initHashRandoms();
  initGeometry();
  buildEvaluationTables();
  static PawnCache cache;
  clearPawnCache(cache);
  static Position positions[1024];
  int count = collectEvalPositions(positions, 1024);

  using Clock = std::chrono::steady_clock;
  constexpr int COLD_PASSES = 1000, WARM_PASSES = 4000;
  long long checksum = 0;

  // Cold: the pawn entry is thrown away before each evaluation, so every one pays for
  // the pawn-structure work.
  auto start = Clock::now();
  for (int pass = 0; pass < COLD_PASSES; ++pass)
    for (int i = 0; i < count; ++i) {
      // The complement can never equal the real key, so evaluate must recompute the entry.
      // Positions without pawns return before the entry is looked at and cost the same in both
      // runs.
      pawnCacheSlot(cache, positions[i].pawnKey).key = ~positions[i].pawnKey;
      // The window is too wide for the lazy exits, so each score is worked out in full. Summing
      // the scores also keeps the calls from being optimised away.
      checksum += evaluate(positions[i], -30000, 30000, cache);
    }
  double coldSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  start = Clock::now();
  for (int pass = 0; pass < WARM_PASSES; ++pass)
    for (int i = 0; i < count; ++i) checksum += evaluate(positions[i], -30000, 30000, cache);
  double warmSeconds = std::chrono::duration<double>(Clock::now() - start).count();

  long long coldEvals = static_cast<long long>(COLD_PASSES) * count;
  long long warmEvals = static_cast<long long>(WARM_PASSES) * count;
  std::printf("evalbench: %d positions\n", count);
  std::printf("cold pawn cache: %lld evaluations in %.0f ms, %.0f evaluations/s\n", coldEvals, coldSeconds * 1000,
              coldEvals / coldSeconds);
  std::printf("warm pawn cache: %lld evaluations in %.0f ms, %.0f evaluations/s\n", warmEvals, warmSeconds * 1000,
              warmEvals / warmSeconds);
  std::printf("checksum: %lld\n", checksum);
  std::fflush(stdout);
  return 0;
}
