#include "terminal/terminal.h"

#include <fcntl.h>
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

Result<std::string> readHidden(const std::string& prompt) {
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

  std::string line;
  int errnum = 0;
  for (char c;;) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) errnum = errno;
    if (n <= 0 || c == '\n') break;
    line += c;
  }
  restoreEcho();
  removeSignalCleanup(restoreEchoAndEndLine);
  write(stderr, "\n");  // the Enter that was not echoed
  if (errnum != 0) return fail("read standard input: " + fs::systemErrorText(errnum));
  if (line.ends_with('\r')) line.pop_back();
  return line;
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
