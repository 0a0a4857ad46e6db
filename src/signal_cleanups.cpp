#include "signal_cleanups.h"

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <mutex>

namespace tavori {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kMostCleanups = 8;  // a handful can be registered at once: this program has three

// Read by the handler, so lock-free; registering and removing take the lock.
std::atomic<SignalCleanup> gCleanups[kMostCleanups];
std::mutex gRegistering;
size_t gRegistered = 0;
struct sigaction gPrevious[std::size(kEndingSignals)];
bool gHandled[std::size(kEndingSignals)];  // ignored ones stay ignored

void cleanUpAndEnd(int signal) {
  for (std::atomic<SignalCleanup>& cleanup : gCleanups) {
    if (SignalCleanup run = cleanup.load()) run();
  }
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (kEndingSignals[i] == signal) ::sigaction(signal, &gPrevious[i], nullptr);
  }
  ::raise(signal);  // delivered as before once this handler returns: the default ends the process
}

void install() {
  struct sigaction action {};
  action.sa_handler = cleanUpAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);  // one cleanup at a time
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &gPrevious[i]);
    gHandled[i] = gPrevious[i].sa_handler != SIG_IGN;
    if (gHandled[i]) ::sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void uninstall() {
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (gHandled[i]) ::sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
  }
}

}  // namespace

void addSignalCleanup(SignalCleanup cleanup) {
  std::lock_guard lock(gRegistering);
  for (std::atomic<SignalCleanup>& slot : gCleanups) {
    if (slot.load() != nullptr) continue;
    slot.store(cleanup);
    if (gRegistered++ == 0) install();
    return;
  }
}

void removeSignalCleanup(SignalCleanup cleanup) {
  std::lock_guard lock(gRegistering);
  for (std::atomic<SignalCleanup>& slot : gCleanups) {
    if (slot.load() != cleanup) continue;
    slot.store(nullptr);
    if (--gRegistered == 0) uninstall();
    return;
  }
}

}  // namespace tavori
