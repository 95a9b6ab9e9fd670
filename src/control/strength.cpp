#include "control/strength.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include "movegen/attacks.h"
#include "movegen/fen.h"
#include "movegen/perft.h"
#include "platform/clock.h"
#include "search/progress.h"
#include "search/threads.h"
#include "search/worker.h"

namespace {

// The move generator's speed on the machine the table below was measured on (leaves a
// second of the perft of the starting position, optimised build).
constexpr double REFERENCE_PERFT_RATE = 32.0e6;

// Elo against node rate on that machine, from matches against Stockfish 15.1 (Debian)
// limited to a given Elo, at 10 s + 0.1 s a game (the README lists them). Between points
// the logarithm of the rate is interpolated linearly; below the first point it goes on
// with the first segment's slope. At that control the engine's full speed plays at about
// 1850 on Stockfish's scale, so the last point is as close to 2200 as the engine gets.
struct RatePoint {
  int elo;
  double rate;
};
constexpr RatePoint RATE_TABLE[] = {
    {1400, 1000.0},
    {1800, 15000.0},
    {2200, 1000000.0},
};
constexpr int RATE_POINTS = static_cast<int>(sizeof(RATE_TABLE) / sizeof(RATE_TABLE[0]));

// The rate that never slows the search down.
constexpr double UNLIMITED_RATE = 2.0e9;

// The strongest Elo offered on the reference machine, and what each doubling of the
// machine's speed adds to it.
constexpr double REFERENCE_MAX_ELO = 2915.0;
constexpr double ELO_PER_DOUBLING = 70.0;

constexpr int PACING_STEP_MS = 2;

std::atomic<int> runningLimited{0};
std::atomic<int> runningRate{0};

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

// The rate for elo on the reference machine.
double referenceRate(int elo) {
  int segment = 0;
  while (segment < RATE_POINTS - 2 && elo > RATE_TABLE[segment + 1].elo) ++segment;
  const RatePoint& low = RATE_TABLE[segment];
  const RatePoint& high = RATE_TABLE[segment + 1];
  double fraction = static_cast<double>(elo - low.elo) / static_cast<double>(high.elo - low.elo);
  return low.rate * std::pow(high.rate / low.rate, fraction);
}

// The node rate that nodes in milliseconds give (no time at all counts as 1 ms).
double nodesPerSecond(long nodes, long milliseconds) {
  return static_cast<double>(nodes) * 1000.0 / static_cast<double>(milliseconds > 0 ? milliseconds : 1);
}

}  // namespace

double machinePerftRate() {
  static const double rate = measurePerftRate();
  return rate;
}

int limitedNodeRate(int elo, int strongestElo) {
  if (elo >= strongestElo) return static_cast<int>(UNLIMITED_RATE);
  double rate = referenceRate(elo) * machinePerftRate() / REFERENCE_PERFT_RATE;
  if (rate > UNLIMITED_RATE) rate = UNLIMITED_RATE;
  if (rate < 1.0) rate = 1.0;
  return static_cast<int>(rate);
}

int measuredMaxElo() {
  static const int maxElo = [] {
    // The slower the machine, the lower the strongest Elo offered.
    double doublings = std::log2(machinePerftRate() / REFERENCE_PERFT_RATE);
    return 10 * static_cast<int>((REFERENCE_MAX_ELO + ELO_PER_DOUBLING * doublings) / 10.0);
  }();
  return maxElo;
}

void setRunningStrength(const StrengthLimit& limit) {
  runningLimited = limit.limited ? 1 : 0;
  runningRate = limit.nodeRate;
}

bool runningSearchIsLimited() { return runningLimited.load(std::memory_order_relaxed) != 0; }

void paceLimitedSearch() {
  double target = static_cast<double>(runningRate.load(std::memory_order_relaxed));
  auto allowed = [target](long elapsed) {
    long seconds = elapsed / 1000;
    if (seconds > 100) seconds = 100;
    return static_cast<double>(200 - seconds) / 100.0 * target;
  };
  // Short steps, and the clock and the stop request before each: a slowed search still
  // ends within a few milliseconds of its time limit or a "stop".
  for (;;) {
    if (timeCheck(mainSearch()) || searchSignals.stop > STOP_NONE) return;
    long elapsed = clockMs() - searchProgress.startClock;
    if (elapsed < 0) elapsed = 0;
    if (nodesPerSecond(totalNodes(), elapsed) <= allowed(elapsed)) return;
    sleepMs(PACING_STEP_MS);
  }
}
