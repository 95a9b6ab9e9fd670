#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/large_memory.h"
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

// The table's block must hold every byte asked for (the sanitizer build catches a short
// one), whatever the size, and a block of a huge page or more starts on a huge-page
// boundary on Linux, so that the kernel can back it with huge pages.
TEST(Platform, LargeBlockHoldsEveryByteAndIsAligned) {
  const std::size_t hugePage = std::size_t{2} << 20;
  for (std::size_t bytes :
       {std::size_t{24}, std::size_t{393216}, hugePage - 1, hugePage, 3 * hugePage / 2, std::size_t{25165824}}) {
    void* block = allocateLargeBlock(bytes);
    ASSERT_NE(block, nullptr) << bytes;
    auto* bytesOf = static_cast<unsigned char*>(block);
    std::memset(bytesOf, 0xA5, bytes);
    EXPECT_EQ(bytesOf[0], 0xA5) << bytes;
    EXPECT_EQ(bytesOf[bytes - 1], 0xA5) << bytes;
#if defined(__linux__)
    if (bytes >= hugePage) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % hugePage, 0u) << bytes;
    }
#endif
    releaseLargeBlock(block);
  }
  releaseLargeBlock(nullptr);  // like free: nothing to do
}
