#include "terminal/progress.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string_view>

namespace tavori::terminal {

namespace {

using namespace std::chrono_literals;

constexpr auto kQuietFor = 300ms;  // a wait shorter than this shows nothing
constexpr auto kFrameEvery = 100ms;
constexpr const char* kFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::string_view kErase = "\r\033[K";  // back to the line's start, cleared to its end

constexpr int kErasingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gPreviousActions[std::size(kErasingSignals)];
volatile sig_atomic_t gShownOn = -1;  // the descriptor whose line is drawn, if any

// The line goes first; then the signal reaches whoever handled it before (a sign-in's cleanup,
// or the default end of the process).
void eraseAndPassOn(int signal) {
  if (gShownOn >= 0) (void)::write(gShownOn, kErase.data(), kErase.size());
  for (size_t i = 0; i < std::size(kErasingSignals); ++i) {
    if (kErasingSignals[i] == signal) ::sigaction(signal, &gPreviousActions[i], nullptr);
  }
  ::raise(signal);  // delivered once this handler returns
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string timeLeft(Progress::Deadline deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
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
  std::fflush(stream);
  fd_ = fd;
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

  struct sigaction action {};
  action.sa_handler = eraseAndPassOn;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < std::size(kErasingSignals); ++i) {
    ::sigaction(kErasingSignals[i], &action, &gPreviousActions[i]);
  }
  gShownOn = fd_;
  for (size_t frame = 0;; ++frame) {
    std::string line = std::string(kErase) + kFrames[frame % std::size(kFrames)] + " " + what_ +
                       (deadline_ ? timeLeft(*deadline_) : "");
    writeAll(fd_, line);
    if (stop_.wait_for(lock, kFrameEvery, [this] { return stopping_; })) break;
  }
  writeAll(fd_, kErase);
  gShownOn = -1;
  for (size_t i = 0; i < std::size(kErasingSignals); ++i) {
    ::sigaction(kErasingSignals[i], &gPreviousActions[i], nullptr);
  }
}

}  // namespace tavori::terminal
