/*
 * Builds both kinds of event from a mutex, a condition variable and a flag; the flag outlasts the
 * notification, so a set that comes before the wait is not lost.
 */
#include "platform/event.h"

#include <chrono>

void initEvent(Event& event, bool manualReset) {
  std::lock_guard<std::mutex> lock(event.mutex);
  event.manualReset = manualReset;
  event.signalled = false;
}

void setEvent(Event& event) {
  {
    std::lock_guard<std::mutex> lock(event.mutex);
    event.signalled = true;
  }
  if (event.manualReset)
    event.changed.notify_all();
  else
    event.changed.notify_one();
}

void resetEvent(Event& event) {
  std::lock_guard<std::mutex> lock(event.mutex);
  event.signalled = false;
}

bool waitEvent(Event& event, int timeoutMs) {
  std::unique_lock<std::mutex> lock(event.mutex);
  auto isSet = [&event] { return event.signalled; };
  if (timeoutMs == WAIT_FOREVER) {
    event.changed.wait(lock, isSet);
  } else if (!event.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
    return false;
  }
  // The lock is still held here, so one auto-reset signal cannot release two waiters.
  if (!event.manualReset) event.signalled = false;
  return true;
}
