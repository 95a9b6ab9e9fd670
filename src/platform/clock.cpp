/*
 * Measures time on a steady clock from a start point fixed during static initialisation, so
 * changing the system time does not shift it.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace {
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
}

long clockMs() {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - processStart).count());
}

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
