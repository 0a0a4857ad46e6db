/*
 * Turns SIGTERM and SIGINT into one process-wide flag that is set once and never cleared, so a
 * wait begun after a stop request returns false at once.
 */
#include "stop_signal.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace tavori::devplatform::platform {

namespace {

std::atomic<bool> stopFlag{false};
// A signal handler may touch only lock-free atomics; elsewhere this must not build.
static_assert(std::atomic<bool>::is_always_lock_free);

void onStopSignal(int) { stopFlag.store(true); }

}  // namespace

void installStopHandlers() {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool stopRequested() { return stopFlag.load(); }

bool sleepUnlessStopped(std::chrono::milliseconds duration) {
  constexpr std::chrono::milliseconds kStep{10};
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (!stopRequested()) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    // A 25 ms wait sleeps about 10, 10 and 5 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kStep));
  }
  return false;
}

}  // namespace tavori::devplatform::platform
