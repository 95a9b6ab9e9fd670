#include "protocol/reports.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "control/engine_state.h"
#include "control/search_thread.h"
#include "platform/clock.h"
#include "protocol/move_text.h"
#include "search/think.h"
#include "movegen/legal.h"
#include "search/threads.h"
#include "search/transposition.h"

namespace {

// All threads' nodes, printed in full: a long analysis passes 2^32 nodes in minutes.
unsigned long long nodesSoFar() { return static_cast<unsigned long long>(totalNodes()); }

// The node rate that nodes in milliseconds give (no time at all counts as 1 ms): the
// limiter's measure, and printed whole in the thinking lines.
double nodesPerSecond(unsigned long long nodes, long milliseconds) {
  return static_cast<double>(nodes) * 1000.0 / static_cast<double>(milliseconds > 0 ? milliseconds : 1);
}
unsigned long long printedRate(unsigned long long nodes, long milliseconds) {
  return static_cast<unsigned long long>(nodesPerSecond(nodes, milliseconds));
}

long searchMilliseconds() {
  long elapsed = clockMs() - searchProgress.startClock;
  return elapsed < 0 ? 0 : elapsed;
}

constexpr int LIMITER_STEP_MS = 2;

// The limiter: the search thread sleeps until its node rate is back under the allowed
// rate, which starts at twice the target and falls to the target after 100 seconds.
void throttle() {
  auto allowed = [](long elapsed) {
    long seconds = elapsed / 1000;
    if (seconds > 100) seconds = 100;
    return static_cast<double>(200 - seconds) / 100.0 * static_cast<double>(searchInputs.nodeRateLimit.load());
  };
  // Short steps, and the clock and the stop request before each: a slowed search still
  // ends within a few milliseconds of its time limit or a "stop".
  for (;;) {
    if (timeCheck(mainSearch()) || searchInputs.stopRequest > 0) return;
    long elapsed = searchMilliseconds();
    if (nodesPerSecond(nodesSoFar(), elapsed) <= allowed(elapsed)) return;
    sleepMs(LIMITER_STEP_MS);
  }
}

}  // namespace

void reportSearch(const SearchReport& report) {
  if (!engine.postThinking || !searchInputs.outputEnabled) return;
  bool uci = engine.uciMode;
  MoveStyle style = uci ? UCI_STYLE : WINBOARD_STYLE;
  // The root of the search being reported: its ply decides about draw scores.
  const Position& root = thinkingRoot();
  char text[PV_TEXT_SIZE + 8];
  if (report.failHigh) {
    int n = formatMove(report.line[1], text, style);
    if (!uci) std::snprintf(text + n, sizeof(text) - static_cast<size_t>(n), "{++}");
  } else {
    formatPrincipalVariation(text, style, report.line, root);
  }
  int depth = report.depth;
  // The score from the side to move's point of view, as both protocols read it.
  int s = report.score;
  bool blackToMove = searchProgress.searchSide == BLACK;
  // A root without any legal move: mated, or stalemated.
  bool finished = std::abs(s) >= NO_SCORE;
  bool mated = finished && legalMoveStatus(root, root.sideToMove) == NO_MOVE_MATED;
  if (!uci) {
    int engineView = finished ? (mated ? -MATE_SCORE : 0) : blackToMove ? -s : s;
    std::printf("%d %d %lu %llu %s\n", depth, engineView, static_cast<unsigned long>(report.centiseconds),
                nodesSoFar(), text);
    std::fflush(stdout);
    reportProgress(report.withStat);
    return;
  }
  if ((std::abs(s) == std::abs(currentDrawScore()) || std::abs(s) <= 2) && root.ply > 80) s = 0;
  if (blackToMove) s = -s;
  const char* kind = "cp";
  int value = s;
  if (finished) {
    kind = mated ? "mate" : "cp";
    value = 0;
  } else if (std::abs(s) > 9000) {
    kind = "mate";
    value = (9999 - std::abs(s)) / 2;
    if (s < 0) value = -value;
  }
  if (value == 0 && depth == 0 && !finished) value = 1;
  if (searchInputs.limitStrength) reportCurrentMove();
  char lineNumber[24] = "";
  if (report.lineNumber > 0) std::snprintf(lineNumber, sizeof(lineNumber), "multipv %d ", report.lineNumber);
  const char* bound = report.failHigh ? "lowerbound " : report.upperBound ? "upperbound " : "";
  int selDepth = report.selDepth > depth ? report.selDepth : depth;
  long milliseconds = 10L * report.centiseconds;
  unsigned long long nodes = nodesSoFar();
  std::printf("info depth %d seldepth %d %sscore %s %d %stime %ld nodes %llu nps %llu hashfull %d pv %s\n", depth,
              selDepth, lineNumber, kind, value, bound, milliseconds, nodes, printedRate(nodes, milliseconds),
              hashFullPerMille(), text);
  std::fflush(stdout);
}

void reportCurrentMove() {
  if (searchInputs.limitStrength) throttle();
  long elapsed = searchMilliseconds();
  char text[MOVE_TEXT_SIZE];
  formatMove(searchProgress.currentRootMove, text, UCI_STYLE);
  if (elapsed > 1000 && searchInputs.outputEnabled) {
    unsigned long long nodes = nodesSoFar();
    std::printf("info currmove %s currmovenumber %d depth %d nodes %llu time %ld nps %llu \n", text,
                searchProgress.currentMoveNumber.load(), currentIterationDepth(), nodes, elapsed,
                printedRate(nodes, elapsed));
    std::fflush(stdout);
  }
}

void reportProgress(int plusOne) {
  if (searchProgress.analysisMode != 1 || engine.searchRunning == 0) return;
  char text[MOVE_TEXT_SIZE];
  formatCurrentMove(text, thinkingRoot(), searchProgress.currentRootMove);
  int rootMoves = searchProgress.rootMoveTotal;
  std::printf("stat01: %d %llu %d %d %d %s\n", static_cast<int>(searchMilliseconds() * 100 / 1000),
              nodesSoFar(), currentIterationDepth() + (plusOne == 1 ? 1 : 0),
              rootMoves - searchProgress.currentMoveNumber, rootMoves, text);
  std::fflush(stdout);
}
