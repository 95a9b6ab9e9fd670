// The time budget of a move from the clock situation.

#include "control/time_control.h"

#include <gtest/gtest.h>

#include <memory>

#include "control/engine.h"
#include "control/game.h"
#include "control/limits.h"
#include "platform/clock.h"
#include "search/progress.h"
#include "search/request.h"

namespace {

struct Allocation {
  const char* situation;
  int ply;
  int movesPerControl;
  float secondsLeft;
  float increment;
  float budget;
  float extension;
};

TEST(TimeAllocation, BudgetAndExtensionFollowTheClock) {
  const Allocation cases[] = {
      {"40 moves in 5 minutes, 300 s left, first move", 1, 40, 300.0f, 0, 8.4829f, 26.2970f},
      {"sudden death, 60 s left, first move", 1, 0, 60.0f, 0, 59.5f / 45.0f, 3.1f * 59.5f / 45.0f},
      {"sudden death, 10 s left at ply 30", 30, 0, 10.0f, 0, 9.0f / 41.0f, 3.1f * 9.0f / 41.0f},
      {"3 s left at ply 100: no extension", 100, 0, 3.0f, 0, 2.0f / 38.0f, 0.0f},
      {"2 s increment, 60 s left at ply 80", 80, 0, 60.0f, 2, 59.5f / 48.0f + 2.0f, 10.0433f},
      {"less than a second left", 1, 0, 0.8f, 5, 0.4f * 0.3f, 0.0f},
      {"late in a long game", 240, 0, 100.0f, 0, 99.5f / 35.0f, 3.1f * 99.5f / 35.0f},
      {"last move before the control", 79, 40, 20.0f, 0, 9.75f, 30.225f / 16.0f},
      // Move 43, in the second 40-move control: 38 moves left, and from ply 44 on no early
      // bonus: 299.5 s over 38 + 1.
      {"second control, 38 moves to go", 84, 40, 300.0f, 0, 299.5f / 39.0f, 3.1f * 299.5f / 39.0f},
      // Ply 43 is the last with the early bonus: 19 moves left, the mean of 99.5 / 10
      // and 99.5 / 20.
      {"40 moves, ply 43", 43, 40, 100.0f, 0, (99.5f / 10.0f + 99.5f / 20.0f) / 2.0f,
       3.1f * (99.5f / 10.0f + 99.5f / 20.0f) / 2.0f},
      // 18 moves a control are not more than 18: even the first move gets 59.5 / 19.
      {"18 moves a control, first move", 1, 18, 60.0f, 0, 59.5f / 19.0f, 3.1f * 59.5f / 19.0f},
      // 20.5 s less the half second is 20, not below 20: no second half second off.
      {"sudden death, 20.5 s left", 1, 0, 20.5f, 0, 20.0f / 45.0f, 3.1f * 20.0f / 45.0f},
  };
  for (const Allocation& c : cases) {
    TimeBudget time = allocateTime(c.ply, c.movesPerControl, c.secondsLeft, c.increment);
    EXPECT_NEAR(time.budget, c.budget, 0.001f) << c.situation;
    EXPECT_NEAR(time.extension, c.extension, 0.001f) << c.situation;
    EXPECT_LT(time.budget + time.extension, c.secondsLeft + c.increment) << c.situation;
  }
}

// UCI gives the increments in milliseconds; a tenth of a second a move (10 s + 0.1 s, the
// test farms' control; 60 s + 0.6 s, the strength scale's) is a good part of each move's
// time and goes into the budget whole.
TEST(TimeAllocation, UciIncrementsKeepTheirFraction) {
  struct Case {
    const char* control;
    int clockMs, incrementMs;
  };
  const Case cases[] = {
      {"10 s + 0.1 s, 8 s left", 8000, 100},
      {"60 s + 0.6 s, 50 s left", 50000, 600},
      {"5 min + 3 s, 4 min left", 240000, 3000},
  };
  auto engine = std::make_unique<Engine>();
  engine->game.position.sideToMove = WHITE;
  engine->game.position.ply = 30;
  const SearchSignals& clock = engine->search.signals;
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.whiteMs = limits.blackMs = c.clockMs;
    applySearchLimits(*engine, limits);
    float without = clock.timeBudget;
    limits.whiteIncrementMs = limits.blackIncrementMs = c.incrementMs;
    applySearchLimits(*engine, limits);
    float with = clock.timeBudget;
    EXPECT_GE(with - without, c.incrementMs / 1000.0f - 1e-4f) << c.control << ": the increment comes on top";
    TimeBudget time = allocateTime(30, 0, c.clockMs / 1000.0f, c.incrementMs / 1000.0f);
    EXPECT_NEAR(with, time.budget, 1e-5f) << c.control << ": the increment in seconds, to the millisecond";
  }
}

// Sudden death: the clock less half a second over a divisor that follows the game's
// progress: 45 minus the moves played until move 12, 56 minus them until move 30, 88
// minus them until move 66, 118 minus them until move 100, then 35 flat. The first and
// last ply of each range, 100 s left (99.5 s to share) and no increment.
TEST(TimeAllocation, SuddenDeathDivisorFollowsTheMovesPlayed) {
  struct Case {
    int ply;
    int divisor;
  };
  // The moves played are ply / 2.
  const Case cases[] = {
      {1, 45 - 0},     {23, 45 - 11},    //
      {24, 56 - 12},   {59, 56 - 29},    //
      {60, 88 - 30},   {131, 88 - 65},   //
      {132, 118 - 66}, {199, 118 - 99},  //
      {200, 35},
  };
  for (const Case& c : cases) {
    TimeBudget time = allocateTime(c.ply, 0, 100.0f, 0);
    float budget = 99.5f / static_cast<float>(c.divisor);
    EXPECT_NEAR(time.budget, budget, 1e-4f) << "ply " << c.ply;
    // 3.1 times the budget and six seconds still fit in 99.5 s.
    EXPECT_NEAR(time.extension, 3.1f * budget, 1e-4f) << "ply " << c.ply;
  }
}

TEST(TimeAllocation, MovesToGoSharesTheClock) {
  TimeBudget time = allocateMovesToGo(1, 10.0f, 40);
  EXPECT_NEAR(time.budget, (10.0f / 31.0f + 10.0f / 41.0f) / 2.0f, 1e-5f) << "early moves get a little more";
  EXPECT_NEAR(time.extension, 3.1f * time.budget, 1e-5f);
  time = allocateMovesToGo(60, 30.0f, 10);
  EXPECT_NEAR(time.budget, 30.0f / 11.0f, 1e-5f);
  EXPECT_NEAR(time.extension, 3.1f * 30.0f / 11.0f, 1e-5f) << "budget, extension and six seconds fit in 30";
  time = allocateMovesToGo(60, 60.0f, 20);
  EXPECT_NEAR(time.budget, 60.0f / 21.0f, 1e-5f) << "from ply 44 on many moves to go get no bonus";
  time = allocateMovesToGo(60, 12.0f, 2);
  EXPECT_NEAR(time.extension, 3.1f * 4.0f / 8.0f, 1e-5f) << "in twelve they do not: halved until they do";
  time = allocateMovesToGo(60, 1.5f, 1);
  EXPECT_NEAR(time.budget, 0.6f, 1e-6f) << "close to the flag: 40 % of what is left";
  time = allocateMovesToGo(60, -1.0f, 5);
  EXPECT_NEAR(time.budget, 0.01f, 1e-6f) << "never below a hundredth of a second";
}

// Close to the control the budget leaves room for the time each move costs outside it
// (0.2 s a move for the moves still to come, at most ten of them, and 0.3 s more).
TEST(TimeAllocation, FewSecondsLeftKeepAReserveForEachMove) {
  const Allocation cases[] = {
      {"40 moves, 5 to go with 2 s left", 70, 40, 2.0f, 0, 1.7f / 5.0f - 0.2f, 0.0f},
      {"40 moves, 4 to go with 1.55 s left: not 40 % of it", 72, 40, 1.55f, 0, 1.25f / 4.0f - 0.2f, 0.0f},
      {"40 moves, last move with 0.6 s left: 40 % is already less", 78, 40, 0.6f, 0, 0.04f, 0.0f},
      {"10 moves to go with 10 s", 60, 10, 10.0f, 0, 9.7f / 10.0f - 0.2f, 3.1f * 9.5f / 11.0f / 2.0f},
      // 20 moves to go with 3 s: the share (2.5 / 11 + 2.5 / 21) / 2 = 0.17 s would
      // leave the next ten moves 0.2 s each and 0.3 s over only at 0.07 s; the reserve
      // looks no further than ten moves ahead. The extension halves to nothing.
      {"40 moves, 20 to go with 3 s left", 41, 40, 3.0f, 0, 2.7f / 10.0f - 0.2f, 0.0f},
      {"sudden death, 2 s left", 100, 0, 2.0f, 0, 0.01f, 0.0f},
      {"sudden death, 2 s left and 1 s increment: the increment pays for it", 100, 0, 2.0f, 1, 0.6f, 0.0f},
  };
  for (const Allocation& c : cases) {
    TimeBudget time = allocateTime(c.ply, c.movesPerControl, c.secondsLeft, c.increment);
    EXPECT_NEAR(time.budget, c.budget, 0.001f) << c.situation;
    EXPECT_NEAR(time.extension, c.extension, 0.001f) << c.situation;
  }
  TimeBudget time = allocateMovesToGo(60, 10.0f, 10);
  EXPECT_NEAR(time.budget, 9.7f / 10.0f - 0.2f, 1e-5f) << "UCI movestogo keeps the same reserve";
}

// Whole time controls, the clock kept as the interface keeps it: each move costs its
// budget plus a fixed time outside it. The clock must never run out before the refill.
TEST(TimeAllocation, ATimeControlSurvivesTheCostOutsideTheBudget) {
  struct Control {
    float seconds;
    float overhead;
  };
  for (Control control : {Control{15.0f, 0.15f}, Control{5.0f, 0.05f}, Control{15.0f, 0.02f}}) {
    float left = control.seconds;
    for (int ply = 1; ply < 240; ply += 2) {
      TimeBudget time = allocateTime(ply, 40, left, 0);
      left -= time.budget + control.overhead;
      ASSERT_GT(left, 0.0f) << control.seconds << " s a control, " << control.overhead << " s a move, ply " << ply;
      if ((ply / 2) % 40 == 39) left += control.seconds;
    }
  }
}

TEST(TimeAllocation, PonderHitCreditsAThirdOfThePonderingTime) {
  auto engine = std::make_unique<Engine>();
  engine->search.signals.timeBudget = 2.0f;
  engine->search.progress.startClock = clockMs() - 9000;
  ponderHitTiming(*engine);
  EXPECT_NEAR(engine->search.signals.timeBudget, 5.0f, 0.05f);
}

TEST(TimeAllocation, FixedTimeHasNoExtension) {
  TimeBudget time = fixedTime(0.25f);
  EXPECT_FLOAT_EQ(time.budget, 0.25f);
  EXPECT_FLOAT_EQ(time.extension, 0.0f);
  EXPECT_FLOAT_EQ(fixedTime(0.0f).budget, 0.01f);
}

TEST(GameClocks, EachRecordedMoveChargesTheSideThatMoved) {
  auto owner = std::make_unique<Game>();
  Game& game = *owner;
  resetClock(game);
  EXPECT_EQ(game.whiteClock, 0);
  EXPECT_EQ(game.blackClock, 0);
  game.clockStart = clockMs() - 1500;
  chargeMoveTime(game, 1, 0);  // White's first move, 1.5 s after the start
  EXPECT_NEAR(game.whiteClock, 150, 5);
  EXPECT_EQ(game.blackClock, 0);
  game.clockStart = clockMs() - 700;
  chargeMoveTime(game, 2, 1);
  EXPECT_NEAR(game.blackClock, 70, 5);
  // A move recorded again below the record's count (after a take-back) costs nothing.
  game.clockStart = clockMs() - 5000;
  chargeMoveTime(game, 1, 2);
  EXPECT_NEAR(game.whiteClock, 150, 5);
  EXPECT_NEAR(static_cast<double>(game.clockStart - clockMs()), 0.0, 50.0);
}

}  // namespace
