#include "control/time_control.h"

#include <cmath>

#include "control/engine.h"
#include "control/game.h"
#include "control/limits.h"
#include "platform/clock.h"
#include "search/progress.h"
#include "search/request.h"

namespace {

// Every move costs time that its budget does not see: the search reads the clock only
// now and then, and the pipes, the interface and a busy machine add their share before
// the search starts and after it ends. Through xboard on a loaded machine that was 0.1 to
// 0.2 s a move. The budget is held so that the moves still to come before the clock is
// refilled (at most OVERHEAD_MOVES of them) keep that much each, plus a fixed reserve.
constexpr float MOVE_OVERHEAD_SECONDS = 0.2f;
constexpr float OVERHEAD_RESERVE_SECONDS = 0.3f;
constexpr int OVERHEAD_MOVES = 10;

// secondsLeft is the clock as the interface gave it; movesAhead the moves until the
// control (0 in sudden death), increment the seconds each move adds to the clock.
void keepOverheadReserve(TimeBudget& time, float secondsLeft, int movesAhead, float increment) {
  int moves = movesAhead > 0 && movesAhead < OVERHEAD_MOVES ? movesAhead : OVERHEAD_MOVES;
  float share = (secondsLeft - OVERHEAD_RESERVE_SECONDS) / static_cast<float>(moves) - MOVE_OVERHEAD_SECONDS;
  if (movesAhead <= 0) share = share + increment;
  if (time.budget > share) time.budget = share < 0.01f ? 0.01f : share;
  // Nor may the extension plan to eat into the reserve of the moves to come.
  float most = secondsLeft - OVERHEAD_RESERVE_SECONDS - MOVE_OVERHEAD_SECONDS * static_cast<float>(moves);
  if (time.budget + time.extension > most) {
    float extension = most - time.budget;
    time.extension = extension > 0.0f ? extension : 0.0f;
  }
}

// The budget goes to the engine's search as its live clock.
void setClock(Engine& engine, const TimeBudget& time) {
  engine.search.signals.timeBudget = time.budget;
  engine.search.signals.timeExtension = time.extension;
}

}  // namespace

void resetClock(Game& game) {
  game.whiteClock = 0;
  game.blackClock = 0;
  game.clockStart = clockMs();
}

// Every intermediate value is kept in single precision, so that the budgets come out
// the same on every machine.
TimeBudget allocateTime(int ply, int movesPerControl, float secondsLeft, float increment) {
  float f = secondsLeft - 0.5f;
  int movesPlayed = ply / 2;
  float budget;
  if (movesPerControl > 0) {
    int movesLeft = movesPerControl - movesPlayed % movesPerControl;
    budget = f / static_cast<float>(movesLeft + 1);
    // Early in a long control the first moves get a little more than their share.
    if (ply < 44 && movesLeft > 18)
      budget = (f / static_cast<float>(movesLeft - 9) + f / static_cast<float>(movesLeft + 1)) / 2.0f;
  } else {
    if (increment <= 0.0f && f < 20.0f) f = f - 0.5f;
    int divisor;
    if (ply < 24)
      divisor = 45 - movesPlayed;
    else if (ply < 60)
      divisor = 56 - movesPlayed;
    else if (ply < 132)
      divisor = 88 - movesPlayed;
    else if (ply < 200)
      divisor = 118 - movesPlayed;
    else
      divisor = 35;
    budget = f / static_cast<float>(divisor) + increment;
  }
  TimeBudget time{budget, 0.0f};
  adjustExtension(time, f);
  int movesAhead = movesPerControl > 0 ? movesPerControl - movesPlayed % movesPerControl : 0;
  keepOverheadReserve(time, secondsLeft, movesAhead, increment);
  return time;
}

TimeBudget allocateMovesToGo(int ply, float secondsLeft, int movesToGo) {
  float t = secondsLeft;
  float budget = t / static_cast<float>(movesToGo + 1);
  if (ply < 44 && movesToGo > 18)
    budget = (t / static_cast<float>(movesToGo - 9) + t / static_cast<float>(movesToGo + 1)) / 2.0f;
  TimeBudget time{budget, 0.0f};
  adjustExtension(time, t);
  keepOverheadReserve(time, t, movesToGo > 0 ? movesToGo : 1, 0.0f);
  return time;
}

void adjustExtension(TimeBudget& time, float secondsLeft) {
  float budget = time.budget;
  // Close to the flag the move gets a fixed share of what is left.
  if (secondsLeft < budget + 1.0f) budget = 0.4f * secondsLeft;
  if (budget < 0.01f) budget = 0.01f;
  float extension = 3.1f * budget;
  while (budget + extension + 6.0f > secondsLeft && extension > 0.5f) extension = extension / 2.0f;
  if (extension <= 0.5f) extension = 0.0f;
  time.budget = budget;
  time.extension = extension;
}

namespace {
constexpr int DEFAULT_DEPTH_LIMIT = 28;
constexpr int MAX_DEPTH_LIMIT = 34;

// Milliseconds from the interface as centiseconds, kept within what a clock can hold.
int clockCentiseconds(int milliseconds) {
  return static_cast<int>(std::fmax(-1.0e8f, std::fmin(1.0e8f, static_cast<float>(milliseconds) * 0.1f)));
}
}  // namespace

SearchPlan currentSearchPlan(const Engine& engine) { return engine.plan; }

void applyAnalysisLimits(Engine& engine, const SearchLimits& limits) {
  SearchPlan& plan = engine.plan;
  plan.mateMoves = limits.mate > 0 ? limits.mate : 0;
  // Named root moves come only with a UCI "go", which has stopped any search before.
  int count = limits.searchMoveCount < MAX_ROOT_MOVES ? limits.searchMoveCount : MAX_ROOT_MOVES;
  for (int i = 0; i < count; ++i) plan.rootMoves[i] = limits.searchMoves[i];
  plan.rootMoveCount = count;
}

void applySearchLimits(Engine& engine, const SearchLimits& limits) {
  applyAnalysisLimits(engine, limits);
  SearchPlan& plan = engine.plan;
  Game& game = engine.game;
  int ply = game.position.ply;
  int depth = limits.depth;
  plan.depthLimit = depth == NO_DEPTH_LIMIT   ? DEFAULT_DEPTH_LIMIT
                    : depth < 1               ? 1
                    : depth > MAX_DEPTH_LIMIT ? MAX_DEPTH_LIMIT
                                              : depth;
  plan.nodeLimit = limits.nodes > 0 ? limits.nodes : 0;
  if (limits.winboardClock) {
    if (limits.moveTimeMs > 0)
      setClock(engine, fixedTime(static_cast<float>(limits.moveTimeMs) / 1000.0f));
    else
      setClock(engine,
               allocateTime(ply, limits.levelMoves, limits.timeLeftCentiseconds * 0.01f, limits.levelIncrement));
    return;
  }

  // UCI: the clocks go into the game's clocks; the engine plays the side to move.
  bool white = game.position.sideToMove == WHITE;
  if (limits.whiteMs >= 0) game.whiteClock = clockCentiseconds(limits.whiteMs);
  if (limits.blackMs >= 0) game.blackClock = clockCentiseconds(limits.blackMs);
  bool hasClock = (white ? limits.whiteMs : limits.blackMs) >= 0;
  // The increment in seconds with its fraction (UCI gives milliseconds).
  int incrementMs = white ? limits.whiteIncrementMs : limits.blackIncrementMs;
  float increment = incrementMs > 0 ? static_cast<float>(incrementMs) / 1000.0f : 0.0f;
  float seconds = static_cast<float>(white ? game.whiteClock : game.blackClock) * 0.01f;
  bool hasMoveTime = limits.moveTimeMs > 0;
  TimeBudget time;
  if (!hasClock && hasMoveTime) {
    // A fixed time for this move and nothing more.
    time = fixedTime(static_cast<float>(limits.moveTimeMs) / 1000.0f);
  } else if (!hasClock && (depth != NO_DEPTH_LIMIT || limits.nodes > 0 || limits.mate > 0)) {
    // The search ends at the depth or node count, or when it has found the mate; the
    // clock plays no part. A mate is looked for as deep as the search goes.
    time = TimeBudget{UNLIMITED_SECONDS, 0.0f};
    if (limits.mate > 0 && depth == NO_DEPTH_LIMIT) plan.depthLimit = MAX_DEPTH_LIMIT;
  } else if (limits.movesToGo > 0) {
    time = allocateMovesToGo(ply, seconds, limits.movesToGo);
  } else {
    time = allocateTime(ply, 0, seconds, increment);
  }
  if (hasClock && hasMoveTime) {
    // "movetime" beside the clocks caps what this move may take.
    float cap = static_cast<float>(limits.moveTimeMs) / 1000.0f;
    if (time.budget > cap) time.budget = cap;
    if (time.budget + time.extension > cap) time.extension = cap - time.budget;
  }
  setClock(engine, time);
}

TimeBudget fixedTime(float seconds) { return TimeBudget{seconds < 0.01f ? 0.01f : seconds, 0.0f}; }

void ponderHitTiming(Engine& engine) {
  long now = clockMs();
  SearchSignals& signals = engine.search.signals;
  signals.timeBudget = signals.timeBudget + static_cast<float>(now - engine.search.progress.startClock) / 3000.0f;
}

void allocateAnalysisTime(Engine& engine) { engine.search.signals.timeBudget = 1200.0f; }

void resetSearchPlan(Engine& engine) {
  setClock(engine, TimeBudget{});
  engine.plan.depthLimit = DEFAULT_DEPTH_LIMIT;
}

void chargeMoveTime(Game& game, int ply, int recordedCount) {
  long now = clockMs();
  if (ply >= recordedCount) {
    int spent = static_cast<int>((now - game.clockStart) * 100 / 1000);
    if (ply & 1)
      game.whiteClock += spent;
    else
      game.blackClock += spent;
  }
  game.clockStart = now;
}
