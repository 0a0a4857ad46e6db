#pragma once

// A program run on a pseudo-terminal of its own, as a person at a terminal runs it: its
// standard input, output and error are the terminal; the test reads the screen and types.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>

#include "error.h"
#include "process.h"

namespace tavori::rig {

class PtySession {
 public:
  // On a terminal of 40 rows and `columns` columns.
  static Result<PtySession> start(const Command& command, unsigned short columns = 120);

  PtySession(PtySession&& other) noexcept;
  PtySession& operator=(PtySession&&) = delete;
  ~PtySession();  // kills a program still running

  // Reads until `text` has appeared on the screen; false when it did not within `limit`.
  bool waitFor(std::string_view text, std::chrono::milliseconds limit);
  // Keys typed at the terminal.
  void type(std::string_view keys);
  // Reads until the program ends and returns its status (128 + a signal's number), or -1 when
  // it outlasted `limit` and was killed.
  int finish(std::chrono::milliseconds limit);

  // Everything written to the terminal so far, escapes included.
  const std::string& screen() const { return screen_; }
  pid_t pid() const { return pid_; }

 private:
  PtySession(pid_t pid, int master) : pid_(pid), master_(master) {}
  // Reads what comes within `limit`: the number of bytes, 0 for none, -1 at the end.
  int readSome(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
};

}  // namespace tavori::rig
