#include "terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "fs/files.h"
#include "signal_cleanups.h"
#include "streams.h"

extern char** environ;

namespace tavori::terminal {

namespace {

// The terminal as it was before the echo was turned off, for the signal cleanup.
struct termios gSavedTerminal;
volatile sig_atomic_t gEchoOff = 0;

void restoreEcho() {
  if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  gEchoOff = 0;
}

void restoreEchoAndEndLine() {
  bool wasOff = gEchoOff;
  restoreEcho();
  if (wasOff) (void)::write(STDERR_FILENO, "\n", 1);  // the prompt's line is left ended
}

// A paste arrives at once, though a long one may come in pieces: what follows the first line
// within this time is taken for more of it. Nobody types that fast after Enter.
constexpr int kRestOfPasteMs = 50;

// Whether more input is waiting after the line just read, once the terminal has had the time
// to take in the rest of a paste. The line discipline offers a line only once it is ended, so
// the question is asked of the terminal in non-canonical mode, where a last line without its
// end counts too.
bool moreInputWaiting(const struct termios& quiet) {
  struct termios byteWise = quiet;
  byteWise.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  byteWise.c_cc[VMIN] = 1;
  byteWise.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &byteWise);
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  int ready;
  while ((ready = ::poll(&input, 1, kRestOfPasteMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

std::string_view environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

bool colourFor(std::FILE* stream) {
  if (!environment("NO_COLOR").empty()) return false;
  if (environment("CLICOLOR_FORCE") == "1") return true;
  if (environment("TERM") == "dumb") return false;
  return isTerminal(stream);
}

std::string paint(std::string_view text, const char* sgr) {
  return "\033[" + std::string(sgr) + "m" + std::string(text) + "\033[0m";
}

Result<HiddenLine> readHidden(const std::string& prompt) {
  if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) {
    return fail("read standard input: " + fs::systemErrorText(errno));
  }
  addSignalCleanup(restoreEchoAndEndLine);
  struct termios quiet = gSavedTerminal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  gEchoOff = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  // Asked only once the echo is off, so that nothing typed at once is shown.
  write(stderr, prompt);
  std::fflush(stderr);

  HiddenLine typed;
  int errnum = 0;
  bool ended = false;
  for (char c;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) errnum = errno;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    typed.text += c;
  }
  // The rest of a paste is dropped while the echo is still off: neither shown nor left for
  // whatever reads the terminal next (the shell would run it).
  if (ended) typed.moreWasWaiting = moreInputWaiting(quiet);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  restoreEcho();
  removeSignalCleanup(restoreEchoAndEndLine);
  write(stderr, "\n");  // the Enter that was not echoed
  if (errnum != 0) return fail("read standard input: " + fs::systemErrorText(errnum));
  if (typed.text.ends_with('\r')) typed.text.pop_back();
  return typed;
}

bool openInBrowser(const std::string& url) {
  if (environment("TAVORI_NO_BROWSER") == "1" || !isTerminal(stdout)) return false;
  std::string_view browser = environment("BROWSER");
  bool desktop = !environment("DISPLAY").empty() || !environment("WAYLAND_DISPLAY").empty();
  if (browser.empty() && !desktop) return false;  // over SSH without a display, say

  // $BROWSER may hold arguments ("firefox --new-window") and a list of browsers separated by
  // colons, of which the first is taken; the address goes as one argument of its own.
  std::string command =
      browser.empty() ? "xdg-open" : std::string(browser.substr(0, browser.find(':')));
  std::string script = "exec " + command + " \"$1\"";
  const char* argv[] = {"sh", "-c", script.c_str(), "sh", url.c_str(), nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: Ctrl-C at the client's terminal does not reach the browser.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int failed =
      ::posix_spawn(&pid, "/bin/sh", &files, &attributes, const_cast<char**>(argv), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return failed == 0;
}

}  // namespace tavori::terminal
