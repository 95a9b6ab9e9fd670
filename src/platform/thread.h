#pragma once
// Threads: a detached worker that lives as long as the process, and a thread that is
// ended and joined by its owner.

#include <thread>

void startThread(void (*body)());

struct JoinableThread {
  std::thread handle;
};
void startJoinableThread(JoinableThread& thread, void (*body)(void*), void* argument);
// Waits until the thread has returned from its body.
void joinThread(JoinableThread& thread);
