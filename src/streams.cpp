#include "streams.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "signal_cleanups.h"

namespace tavori {

namespace {

constexpr std::string_view kErase = "\r\033[K";  // back to the line's start, cleared to its end
constexpr size_t kUnknownWidth = 80;

// Set while a StatusLine exists. The thread that writes makes and destroys it (the line is
// drawn by another), so a write that finds it unset cannot meet a line being drawn.
std::atomic<bool> gTaken{false};
std::mutex gScreen;                   // one frame drawn, or one write made, at a time
volatile sig_atomic_t gShownOn = -1;  // the terminal the line is on now, if it is shown
bool gMidLine = false;                // a write has left the cursor within a line

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// With the screen's lock held, or in the signal handler.
void eraseShown() {
  int fd = gShownOn;
  if (fd < 0) return;
  (void)::write(fd, kErase.data(), kErase.size());
  gShownOn = -1;
}

size_t widthOf(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kUnknownWidth;
  return size.ws_col;
}

}  // namespace

void write(std::FILE* stream, std::string_view text) {
  if (!gTaken.load(std::memory_order_acquire)) {
    std::fwrite(text.data(), 1, text.size(), stream);
    return;
  }
  std::lock_guard lock(gScreen);
  bool onTerminal = ::isatty(::fileno(stream)) == 1;
  if (onTerminal) eraseShown();
  std::fwrite(text.data(), 1, text.size(), stream);
  if (!onTerminal) return;
  std::fflush(stream);  // on the screen before the next frame is drawn
  if (!text.empty()) gMidLine = text.back() != '\n';
}

StatusLine::StatusLine(int terminalFd) : fd_(terminalFd) {
  // What was written before is on the screen before the first frame.
  std::fflush(stdout);
  std::fflush(stderr);
  gMidLine = false;
  addSignalCleanup(eraseShown);
  gTaken.store(true, std::memory_order_release);
}

StatusLine::~StatusLine() {
  std::lock_guard lock(gScreen);
  eraseShown();
  gTaken.store(false, std::memory_order_release);
  removeSignalCleanup(eraseShown);
}

void StatusLine::show(std::string_view text) {
  std::lock_guard lock(gScreen);
  if (gMidLine) return;
  // The last column stays free: a line that fills it wraps at once on some terminals.
  std::string frame = std::string(kErase) + fitToColumns(text, widthOf(fd_) - 1);
  gShownOn = fd_;  // a signal that comes while it is drawn erases what was drawn of it
  writeAll(fd_, frame);
}

std::string fitToColumns(std::string_view text, size_t columns) {
  auto startsCharacter = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  if (static_cast<size_t>(std::ranges::count_if(text, startsCharacter)) <= columns) {
    return std::string(text);
  }
  if (columns == 0) return "";
  size_t end = 0;
  for (size_t kept = 0; end < text.size(); ++end) {
    if (startsCharacter(text[end]) && kept++ == columns - 1) break;
  }
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace tavori
