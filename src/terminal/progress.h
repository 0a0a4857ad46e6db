#pragma once

// One line on a terminal that says what a command waits for, so that a slow platform is not
// taken for a hung client. It appears only when the wait has lasted about 300 ms, and only when
// the stream is a terminal (not TERM=dumb). It is the terminal's status line (streams.h): cut to
// the terminal's width, erased before anything else is printed, when the wait ends, and on
// Ctrl-C. Elsewhere it costs nothing: no thread is started.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "streams.h"

namespace tavori::terminal {

class Progress {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // "<spinner> <what>", and the time left before `deadline` when there is one ("1:47 left").
  Progress(std::FILE* stream, std::string what, std::optional<Deadline> deadline = std::nullopt);
  ~Progress();  // ends the wait: the line, if shown, is erased

  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

 private:
  void show();

  std::string what_;
  std::optional<Deadline> deadline_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::optional<StatusLine> line_;  // only on a terminal
  std::thread thread_;
};

}  // namespace tavori::terminal
