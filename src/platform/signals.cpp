#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

// The writes in progress in the low bits; in the high bits a termination signal that came
// meanwhile, and the end of the process under way (no write may begin any more).
constexpr unsigned TERMINATION_PENDING = 1u << 31;
constexpr unsigned ENDING = 1u << 30;
constexpr unsigned WRITES = ENDING - 1;
std::atomic<unsigned> protectedWrites{0};
// The signal that ends the process once the writes are done (SIGTERM, or SIGINT for a
// tool that Ctrl-C ends).
std::atomic<int> endingSignal{SIGTERM};

sigset_t signalsTaken(bool interruptToo) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  if (interruptToo) sigaddset(&set, SIGINT);
  return set;
}

// Ends the process the way the signal itself would have, with its exit status.
[[noreturn]] void endByTermination() {
  int number = endingSignal.load();
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(number);
  _exit(128 + number);  // not reached: the signal has ended the process
}

// The signal has come: it ends the process now, unless a write is in progress, which the
// last write ends when it is done.
void onTermination(int number) {
  unsigned state = protectedWrites.load();
  for (;;) {
    if ((state & (TERMINATION_PENDING | ENDING)) == 0) endingSignal = number;
    if ((state & WRITES) == 0) {
      if (protectedWrites.compare_exchange_weak(state, state | ENDING)) endByTermination();
    } else if (protectedWrites.compare_exchange_weak(state, state | TERMINATION_PENDING)) {
      return;
    }
  }
}

// The signal is blocked in every thread and taken by this one, which acts on it as an
// ordinary thread can: a handler may do next to nothing, and a sanitizer holds a handler
// back until the thread it interrupted calls into the library.
void waitForTermination(bool interruptToo) {
  sigset_t set = signalsTaken(interruptToo);
  for (;;) {
    int received = 0;
    if (sigwait(&set, &received) == 0 && (received == SIGTERM || received == SIGINT)) onTermination(received);
  }
}

void takeTerminationSignals(bool interruptToo) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  // Before any other thread is made, so that every thread inherits the blocked signal.
  sigset_t set = signalsTaken(interruptToo);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(waitForTermination, interruptToo).detach();
}

}  // namespace

void ignoreInterruptSignal() { std::signal(SIGINT, SIG_IGN); }

void endOnTerminationSignal() { takeTerminationSignals(false); }

void endOnInterruptOrTerminationSignal() { takeTerminationSignals(true); }

void beginProtectedWrite() {
  unsigned state = protectedWrites.load();
  for (;;) {
    // The process is ending: the write never begins.
    if ((state & ENDING) != 0) {
      for (;;) pause();
    }
    if (protectedWrites.compare_exchange_weak(state, state + 1)) return;
  }
}

void endProtectedWrite() {
  unsigned before = protectedWrites.fetch_sub(1);
  // The last write is done and a termination came while it ran: it takes effect now.
  if ((before & WRITES) == 1 && (before & TERMINATION_PENDING) != 0) {
    protectedWrites.fetch_or(ENDING);
    endByTermination();
  }
}
