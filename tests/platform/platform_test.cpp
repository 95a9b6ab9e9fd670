#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/random.h"

// The hash keys and the book depend on the classic generator's exact sequence.
TEST(Platform, ClassicRandomSequence) {
  seedRandom(33731);
  const int expected[] = {11885, 17063, 26853, 18712, 31908, 16066};
  for (int value : expected) EXPECT_EQ(nextRandom(), value);
  seedRandom(1);
  EXPECT_EQ(nextRandom(), 41);
}

TEST(Platform, AutoResetEventReleasesOneWaitAndClears) {
  Event event;
  initEvent(event, false);
  EXPECT_FALSE(waitEvent(event, 10));
  setEvent(event);
  EXPECT_TRUE(waitEvent(event, 0));
  EXPECT_FALSE(waitEvent(event, 10));
}

TEST(Platform, ManualResetEventStaysSetUntilReset) {
  Event event;
  initEvent(event, true);
  setEvent(event);
  EXPECT_TRUE(waitEvent(event, 0));
  EXPECT_TRUE(waitEvent(event, 0));
  resetEvent(event);
  EXPECT_FALSE(waitEvent(event, 10));
}

TEST(Platform, EventWakesAWaitingThread) {
  Event event;
  initEvent(event, false);
  std::atomic<bool> woke{false};
  std::thread waiter([&] { woke = waitEvent(event, WAIT_FOREVER); });
  sleepMs(20);
  setEvent(event);
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(Platform, ClockCountsWallTime) {
  long start = clockMs();
  sleepMs(30);
  EXPECT_GE(clockMs() - start, 25);
}
