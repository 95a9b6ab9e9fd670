#pragma once
// Signalling events in the classic style: an auto-reset event releases one waiter and
// clears itself; a manual-reset event stays set until it is reset.

#include <condition_variable>
#include <mutex>

struct Event {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;
  bool manualReset = false;
};

constexpr int WAIT_FOREVER = -1;

void initEvent(Event& event, bool manualReset);
void setEvent(Event& event);
void resetEvent(Event& event);
// Returns true when the event was set within the time (milliseconds, or WAIT_FOREVER).
bool waitEvent(Event& event, int timeoutMs);
