#include "platform/signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>

namespace {

// The writes in progress, and in the high bit a termination signal that came meanwhile.
// One lock-free word: the signal handler may read and change it whatever the thread it
// interrupted was doing.
constexpr unsigned TERMINATION_PENDING = 1u << 31;
std::atomic<unsigned> protectedWrites{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// Ends the process the way the signal itself would have, with its exit status.
void endByTermination() {
  std::signal(SIGTERM, SIG_DFL);
  std::raise(SIGTERM);
}

void onTermination(int) {
  unsigned state = protectedWrites.load();
  for (;;) {
    // No write in progress: the signal ends the process now (the raise takes effect as
    // the handler returns, the signal being blocked inside it).
    if ((state & ~TERMINATION_PENDING) == 0) {
      endByTermination();
      return;
    }
    if (protectedWrites.compare_exchange_weak(state, state | TERMINATION_PENDING)) return;
  }
}

}  // namespace

void ignoreInterruptSignal() { std::signal(SIGINT, SIG_IGN); }

void endOnTerminationSignal() {
  struct sigaction action {};
  action.sa_handler = onTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

void beginProtectedWrite() { protectedWrites.fetch_add(1); }

void endProtectedWrite() {
  unsigned before = protectedWrites.fetch_sub(1);
  // The last write is done and a termination came while it ran: it takes effect now.
  if ((before & ~TERMINATION_PENDING) == 1 && (before & TERMINATION_PENDING) != 0) endByTermination();
}
