/*
 * Shows a spinner line while the object lives. The constructor starts a drawing thread only on a
 * usable terminal; that thread sleeps on a condition variable, first for the quiet period and then
 * between frames. The destructor wakes and joins it, after which the line's own destructor erases
 * the line.
 */
#include "terminal/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

namespace tavori::terminal {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietFor = 300ms;  // a wait shorter than this shows nothing
constexpr auto kFrameEvery = 100ms;
constexpr const char* kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

std::string timeLeft(Progress::Deadline deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
  // A deadline already passed shows as 0:00; 107.9 s left shows as 1:47, the fraction dropped.
  long seconds = std::max<long>(0, left.count());
  char text[32];
  std::snprintf(text, sizeof text, " %ld:%02ld left", seconds / 60, seconds % 60);
  return text;
}

bool watched(int fd) {
  const char* term = std::getenv("TERM");
  return fd >= 0 && ::isatty(fd) == 1 && !(term && std::string_view(term) == "dumb");
}

}  // namespace

Progress::Progress(std::FILE* stream, std::string what, std::optional<Deadline> deadline)
    : what_(std::move(what)), deadline_(deadline) {
  int fd = ::fileno(stream);
  if (!watched(fd)) return;
  // Made before the thread, which dereferences it, and destroyed only after the join.
  line_.emplace(fd);
  thread_ = std::thread([this] { show(); });
}

Progress::~Progress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_one();
  thread_.join();
}

void Progress::show() {
  std::unique_lock lock(mutex_);
  if (stop_.wait_for(lock, kQuietFor, [this] { return stopping_; })) return;
  for (size_t frame = 0;; ++frame) {
    line_->show(std::string(kFrames[frame % std::size(kFrames)]) + " " + what_ +
                (deadline_ ? timeLeft(*deadline_) : ""));
    if (stop_.wait_for(lock, kFrameEvery, [this] { return stopping_; })) return;
  }
}

}  // namespace tavori::terminal
