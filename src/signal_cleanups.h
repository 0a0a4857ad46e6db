#pragma once

// What must be undone before a signal ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT): the
// terminal's echo turned back on, the status line erased, a sign-in's pending files removed.
// One handler runs every cleanup registered, then the process ends as the signal would have
// ended it. While no cleanup is registered the signals are left as they were, and a signal the
// process was started ignoring (nohup's SIGHUP) stays ignored.

namespace tavori {

// Called in the signal handler: only async-signal-safe calls (write, unlink, tcsetattr...).
using SignalCleanup = void (*)();

// Registers `cleanup` until it is removed; each cleanup at most once at a time.
void addSignalCleanup(SignalCleanup cleanup);
void removeSignalCleanup(SignalCleanup cleanup);

}  // namespace tavori
