#pragma once

// SIGTERM and SIGINT ask the program to stop; long waits check for it.

#include <chrono>

namespace tavori::devplatform::platform {

void installStopHandlers();
bool stopRequested();

// Sleeps for `duration` in short steps; returns false when a stop was asked for meanwhile.
bool sleepUnlessStopped(std::chrono::milliseconds duration);

}  // namespace tavori::devplatform::platform
