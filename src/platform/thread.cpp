#include "platform/thread.h"

#include <thread>

void startThread(void (*body)()) { std::thread(body).detach(); }
