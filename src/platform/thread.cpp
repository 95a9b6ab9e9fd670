/*
 * Starts workers on std::thread, either detached or kept in a handle.
 */
#include "platform/thread.h"

void startThread(void (*body)()) { std::thread(body).detach(); }

void startJoinableThread(JoinableThread& thread, void (*body)(void*), void* argument) {
  thread.handle = std::thread(body, argument);
}

void joinThread(JoinableThread& thread) {
  // Joining a handle that holds no thread does nothing.
  if (thread.handle.joinable()) thread.handle.join();
}
