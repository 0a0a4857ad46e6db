/*
 * Runs a program under forkpty and gathers everything it writes into screen_, which only grows.
 * The terminal is read in readSome alone; waitFor and finish call it in short slices, so that they
 * can check their deadline between reads. A pid_ or master_ of -1 means there is nothing to end or
 * close, which is how the move constructor and finish keep the destructor from acting twice.
 */
#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace tavori::rig {

Result<PtySession> PtySession::start(const Command& command, unsigned short columns) {
  // Looked up before the fork, so that a missing program is an error here and not a child that
  // exits with 127.
  std::optional<std::string> program = findExecutable(command.program);
  if (!program) return fail("no program " + command.program);
  ExecArguments arguments(command);

  struct winsize size {};
  size.ws_row = 40;
  size.ws_col = columns;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return fail("forkpty failed");
  if (pid == 0) {
    // As a shell at a terminal starts it, whatever signals the test runner was left ignoring.
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    ::execve(program->c_str(), arguments.argv(), arguments.envp());
    ::_exit(127);
  }
  return PtySession(pid, master);
}

PtySession::PtySession(PtySession&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      master_(std::exchange(other.master_, -1)),
      screen_(std::move(other.screen_)) {}

PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

int PtySession::readSome(std::chrono::milliseconds limit) {
  pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
  if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return 0;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return -1;  // EIO once the program has closed the terminal
  screen_.append(buffer, static_cast<size_t>(n));
  return static_cast<int>(n);
}

bool PtySession::waitFor(std::string_view text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The search covers the whole screen so far: text that was already there before the last type()
  // matches at once.
  while (screen_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (readSome(std::chrono::milliseconds(50)) < 0) return screen_.find(text) != std::string::npos;
  }
  return true;
}

void PtySession::type(std::string_view keys) { (void)::write(master_, keys.data(), keys.size()); }

int PtySession::finish(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool ended = false;
  for (;;) {
    int read = readSome(std::chrono::milliseconds(20));
    // Asked only until it succeeds: a child can be reaped once, and a later waitpid would not
    // return its pid.
    if (!ended) ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended && read <= 0) break;  // ended, and its last words are read
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
  }
  // The child is reaped, so its number may be given to another process; the destructor must not
  // signal it.
  pid_ = -1;
  return decodeStatus(status);
}

}  // namespace tavori::rig
