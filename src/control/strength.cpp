#include "control/strength.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "control/engine.h"
#include "control/time_control.h"
#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "search/progress.h"
#include "search/threads.h"
#include "search/worker.h"

namespace {

// Elo against nodes a move, measured in games against Debian's Stockfish 15.1 limited to
// the same Elo (the README gives the matches): Korvane searched a fixed number of nodes a
// move ("go nodes N" beside the clock) at 10 s + 0.1 s a game. Between points the
// logarithm of the nodes is interpolated linearly; beyond the ends the nearest segment's
// slope goes on. The last point is the engine's full strength at the reference control,
// 60 s + 0.6 s, on the machine the table was measured on.
struct NodesPoint {
  int elo;
  double nodes;
};
constexpr NodesPoint NODES_TABLE[] = {
    {1350, 300.0}, {1500, 1000.0}, {1700, 4000.0}, {1900, 130000.0}, {2030, 4800000.0},
};
constexpr int NODES_POINTS = static_cast<int>(sizeof(NODES_TABLE) / sizeof(NODES_TABLE[0]));

// The search's nodes a second over the move generator's perft leaves a second (the
// optimised engine on the machine the table was measured on: 4.8 million against 65).
constexpr double SEARCH_TO_PERFT = 0.074;
// What the engine spends on a move on average at the reference control, 60 s + 0.6 s a
// game, now that the increment counts in its budget: 1.155 s over the 629 moves of eight
// games against itself (before, with the increment's fraction thrown away, 0.96 s).
constexpr double REFERENCE_SECONDS_PER_MOVE = 1.155;

constexpr int PACING_STEP_MS = 2;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double measurePerftRate() {
  Position start;
  setStartPosition(start);
  // The fastest of three short runs: a busy machine slows a run down, never speeds it up.
  double best = 0.0;
  for (int run = 0; run < 3; ++run) {
    auto begin = std::chrono::steady_clock::now();
    double leaves = 0.0;
    do {
      leaves += static_cast<double>(perft(start, 4, findCheckers(start)));
    } while (secondsSince(begin) < 0.01);
    double rate = leaves / secondsSince(begin);
    if (rate > best) best = rate;
  }
  return best;
}

// The segment of the table an Elo or a node count falls in (the first or last beyond
// the ends).
int segmentForElo(int elo) {
  int segment = 0;
  while (segment < NODES_POINTS - 2 && elo > NODES_TABLE[segment + 1].elo) ++segment;
  return segment;
}
int segmentForNodes(double nodes) {
  int segment = 0;
  while (segment < NODES_POINTS - 2 && nodes > NODES_TABLE[segment + 1].nodes) ++segment;
  return segment;
}

}  // namespace

double machinePerftRate() {
  static const double rate = measurePerftRate();
  return rate;
}

double machineSearchRate() { return machinePerftRate() * SEARCH_TO_PERFT; }

long nodesPerMoveForElo(int elo) {
  const NodesPoint& low = NODES_TABLE[segmentForElo(elo)];
  const NodesPoint& high = NODES_TABLE[segmentForElo(elo) + 1];
  double fraction = static_cast<double>(elo - low.elo) / static_cast<double>(high.elo - low.elo);
  double nodes = low.nodes * std::pow(high.nodes / low.nodes, fraction);
  return nodes < 1.0 ? 1 : nodes > 1.0e15 ? static_cast<long>(1.0e15) : static_cast<long>(nodes);
}

int eloForNodesPerMove(double nodes) {
  if (nodes < 1.0) nodes = 1.0;
  const NodesPoint& low = NODES_TABLE[segmentForNodes(nodes)];
  const NodesPoint& high = NODES_TABLE[segmentForNodes(nodes) + 1];
  double fraction = std::log(nodes / low.nodes) / std::log(high.nodes / low.nodes);
  return static_cast<int>(std::floor(low.elo + fraction * (high.elo - low.elo)));
}

int measuredMaxElo() {
  static const int maxElo = [] {
    int elo = eloForNodesPerMove(machineSearchRate() * REFERENCE_SECONDS_PER_MOVE);
    int rounded = elo / 10 * 10;
    // However slow the machine, the option keeps a range.
    return rounded < LOWEST_ELO + 100 ? LOWEST_ELO + 100 : rounded;
  }();
  return maxElo;
}

void setRunningStrength(Engine& engine, const StrengthLimit& limit) {
  engine.runningLimited = limit.limited ? 1 : 0;
  engine.runningNodesPerMove = limit.nodesPerMove;
  // The pace is chosen once for the move: an option set meanwhile counts from the next.
  engine.runningPace = engine.options.limitedPace.load();
  engine.pacingSleepSteps = 0;
}

bool runningSearchIsLimited(const Engine& engine) { return engine.runningLimited.load(std::memory_order_relaxed) != 0; }

int paceLimitedSearch(Engine& engine) {
  // At the quick pace the work is the same and nothing is waited for: the search ends at
  // its node count as it would at the natural pace (which keeps it to the pace, never
  // beyond it), only sooner.
  if (!runningSearchIsLimited(engine) || engine.runningPace.load(std::memory_order_relaxed) == LIMITED_PACE_QUICK)
    return 0;
  int slept = 0;
  double perMove = static_cast<double>(engine.runningNodesPerMove.load(std::memory_order_relaxed));
  SearchPool& search = engine.search;
  const SearchSignals& signals = search.signals;
  // Short steps, and the clock, the stop request and a ponder miss before each: a paced
  // search still ends within a few milliseconds of its time limit or a "stop".
  for (;;) {
    if (timeCheck(*search.main) || signals.stop > STOP_NONE || signals.ponder == PONDER_MISS) return slept;
    long elapsed = clockMs() - search.progress.startClock;
    double budgetMs = 1000.0 * static_cast<double>(signals.timeBudget.load(std::memory_order_relaxed));
    // A search without a clock (to a depth, a node count or a mate) has no budget to
    // spread the work over: it spreads it over an average move of the reference control,
    // or it would sleep until a "stop".
    if (budgetMs >= 1000.0 * static_cast<double>(UNLIMITED_SECONDS)) budgetMs = 1000.0 * REFERENCE_SECONDS_PER_MOVE;
    double share = budgetMs > 0.0 ? static_cast<double>(elapsed < 0 ? 0 : elapsed) / budgetMs : 1.0;
    if (static_cast<double>(totalNodes(search)) <= perMove * share) return slept;
    // Past the move's time, a search that ends at its node count is still over it only
    // in its first iteration, which every search completes so that its move has been
    // searched (a middlegame full of captures with three lines can take thousands of
    // nodes there). Held to the pace, that took a minute and more at the lowest Elo; it
    // runs at full speed instead. An analysis, which has no node count, keeps the pace.
    if (share >= 1.0 && search.main->nodeLimit > 0) return slept;
    sleepMs(PACING_STEP_MS);
    ++slept;
    engine.pacingSleepSteps.fetch_add(1, std::memory_order_relaxed);
  }
}
