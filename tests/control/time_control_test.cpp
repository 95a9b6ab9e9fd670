// The time budget of a move from the clock situation.

#include "control/time_control.h"

#include <gtest/gtest.h>

#include "control/engine_state.h"
#include "platform/clock.h"
#include "search/think.h"

namespace {

struct Allocation {
  const char* situation;
  int ply;
  int movesPerControl;
  float secondsLeft;
  int increment;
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
  };
  for (const Allocation& c : cases) {
    engine.gamePosition.ply = static_cast<uint16_t>(c.ply);
    allocateTime(c.movesPerControl, c.secondsLeft, c.increment);
    EXPECT_NEAR(engine.timeBudget, c.budget, 0.001f) << c.situation;
    EXPECT_NEAR(engine.timeExtension, c.extension, 0.001f) << c.situation;
    EXPECT_LT(engine.timeBudget + engine.timeExtension, c.secondsLeft + c.increment) << c.situation;
  }
}

TEST(TimeAllocation, MovesToGoSharesTheClock) {
  engine.gamePosition.ply = 1;
  allocateMovesToGo(10.0f, 40);
  EXPECT_NEAR(engine.timeBudget, (10.0f / 31.0f + 10.0f / 41.0f) / 2.0f, 1e-5f) << "early moves get a little more";
  EXPECT_NEAR(engine.timeExtension, 3.1f * engine.timeBudget, 1e-5f);
  engine.gamePosition.ply = 60;
  allocateMovesToGo(10.0f, 10);
  EXPECT_NEAR(engine.timeBudget, 10.0f / 11.0f, 1e-5f);
  EXPECT_NEAR(engine.timeExtension, 3.1f * 10.0f / 11.0f, 1e-5f) << "budget, extension and six seconds fit in ten";
  allocateMovesToGo(8.0f, 10);
  EXPECT_NEAR(engine.timeExtension, 3.1f * 8.0f / 11.0f / 2.0f, 1e-5f) << "in eight they do not: halved once";
  allocateMovesToGo(0.5f, 1);
  EXPECT_NEAR(engine.timeBudget, 0.2f, 1e-6f) << "close to the flag: 40 % of what is left";
  allocateMovesToGo(-1.0f, 5);
  EXPECT_NEAR(engine.timeBudget, 0.01f, 1e-6f) << "never below a hundredth of a second";
}

TEST(TimeAllocation, PonderHitCreditsAThirdOfThePonderingTime) {
  engine.timeBudget = 2.0f;
  searchStartClock = clockMs() - 9000;
  ponderHitTiming();
  EXPECT_NEAR(engine.timeBudget, 5.0f, 0.05f);
  EXPECT_NEAR(static_cast<double>(lastClockReading - clockMs()), 0.0, 50.0);
}

TEST(TimeAllocation, FixedTimeHasNoExtension) {
  allocateFixedTime(0.25f);
  EXPECT_FLOAT_EQ(engine.timeBudget, 0.25f);
  EXPECT_FLOAT_EQ(engine.timeExtension, 0.0f);
  allocateFixedTime(0.0f);
  EXPECT_FLOAT_EQ(engine.timeBudget, 0.01f);
}

TEST(GameClocks, EachRecordedMoveChargesTheSideThatMoved) {
  resetClock();
  EXPECT_EQ(engine.whiteClock, 0);
  EXPECT_EQ(engine.blackClock, 0);
  engine.clockStart = clockMs() - 1500;
  chargeMoveTime(1, 0);  // White's first move, 1.5 s after the start
  EXPECT_NEAR(engine.whiteClock, 150, 5);
  EXPECT_EQ(engine.blackClock, 0);
  engine.clockStart = clockMs() - 700;
  chargeMoveTime(2, 1);
  EXPECT_NEAR(engine.blackClock, 70, 5);
  // A move recorded again below the record's count (after a take-back) costs nothing.
  engine.clockStart = clockMs() - 5000;
  chargeMoveTime(1, 2);
  EXPECT_NEAR(engine.whiteClock, 150, 5);
  EXPECT_NEAR(static_cast<double>(engine.clockStart - clockMs()), 0.0, 50.0);
}

}  // namespace
