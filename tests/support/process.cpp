/*
 * Starts child processes and follows them to their end, with output going to pipes or files.
 * Process::start finds the program, prepares arguments and descriptors, forks, and learns through
 * a separate pipe whether exec worked. readLine and collect then take the output, and what
 * readLine leaves in outBuffer_ goes to collect. wait alone reaps the child and fills status_,
 * which stop and release check before they signal. A Process owns its pid and pipe ends: a move
 * hands them over, and destruction stops a child that is still running.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace tavori::rig {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait forever".
int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Resetting to -1 makes a second call harmless and marks the stream as finished for the loops in
// collect.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One end of a child's output: the child's descriptor and, for a pipe, the parent's.
struct OutputEnds {
  int child = -1;
  int parent = -1;
};

Result<OutputEnds> openOutput(const Redirect& redirect) {
  if (redirect.file) {
    // O_CLOEXEC keeps the descriptor out of other programs started meanwhile; the child's own dup2
    // copies do not carry the flag.
    int fd = ::open(redirect.file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot open " + redirect.file->string() + ": " + std::strerror(errno));
    return OutputEnds{fd, -1};
  }
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  return OutputEnds{fds[1], fds[0]};
}

// Reads what is available; false at the end of the stream.
bool readSome(int fd, std::string& into) {
  char buffer[65536];
  ssize_t count = ::read(fd, buffer, sizeof buffer);
  // Nothing was read, but the stream has not ended, so the caller polls again.
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;
  into.append(buffer, static_cast<size_t>(count));
  return true;
}

}  // namespace

// Uses the shell's convention: exit code 3 gives 3, and death by SIGKILL (9) gives 137.
int decodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

ExecArguments::ExecArguments(const Command& command) {
  strings_.push_back(command.program);
  strings_.insert(strings_.end(), command.args.begin(), command.args.end());
  for (const auto& [name, value] : command.env) strings_.push_back(name + "=" + value);
  size_t arguments = 1 + command.args.size();
  // Pointers are taken only once strings_ is complete, since growing the vector would move the
  // strings and leave them dangling. The program and its arguments come first, then the
  // environment: with two arguments, indexes 0 to 2 go to argv_ and the rest to envp_.
  for (size_t i = 0; i < strings_.size(); ++i) {
    (i < arguments ? argv_ : envp_).push_back(strings_[i].data());
  }
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

std::optional<std::string> findExecutable(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return ::access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry in PATH means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

Result<Process> Process::start(const Command& command, const Redirect& out, const Redirect& err) {
  std::optional<std::string> path = findExecutable(command.program);
  if (!path) return fail("cannot find the program " + command.program);

  // Everything the child needs is prepared here: after fork it may only make system calls.
  ExecArguments arguments(command);
  long maxFd = ::sysconf(_SC_OPEN_MAX);

  Result<OutputEnds> outEnds = openOutput(out);
  if (!outEnds) return std::unexpected(outEnds.error());
  Result<OutputEnds> errEnds = openOutput(err);
  // No Process owns the first pair of ends yet, so they are closed by hand.
  if (!errEnds) {
    closeFd(outEnds->child);
    closeFd(outEnds->parent);
    return std::unexpected(errEnds.error());
  }
  int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int execFailure[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
  bool ready = devNull >= 0 && ::pipe2(execFailure, O_CLOEXEC) == 0;
  pid_t parent = ::getpid();
  // When a descriptor could not be opened, fork is skipped and the failure takes the same path as
  // a failed fork.
  pid_t pid = ready ? ::fork() : -1;
  if (pid == 0) {
    ::dup2(devNull, 0);
    ::dup2(outEnds->child, 1);
    ::dup2(errEnds->child, 2);
    ::dup2(execFailure[1], 3);
    ::fcntl(3, F_SETFD, FD_CLOEXEC);
    // Descriptors 0 to 2 are the standard streams and 3 reports a failed exec; everything above is
    // closed, one by one where the system call fails.
    if (::syscall(SYS_close_range, 4U, ~0U, 0U) != 0) {
      for (long fd = 4; fd < maxFd; ++fd) ::close(static_cast<int>(fd));
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Signals as a shell starts a program with, whatever the test runner was left ignoring.
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    // A process group of its own, whose parent (the test program) is outside it: the kernel
    // hangs up (SIGHUP) every process of a group that it finds orphaned while one of them is
    // stopped, and a test stops processes (SIGSTOP) in groups that the test runner arranged.
    ::setpgid(0, 0);
    // Never outlive the test program, even when it crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, its death signal would never come, so the child
    // ends itself.
    if (::getppid() != parent) ::_exit(127);
    ::execve(path->c_str(), arguments.argv(), arguments.envp());
    int error = errno;
    ssize_t ignored = ::write(3, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  // Saved before the closes below can change errno.
  int forkError = errno;
  // The parent must drop its copies of the write ends: while one is open, the read below and later
  // reads of the output would never see the end of the stream.
  closeFd(devNull);
  closeFd(outEnds->child);
  closeFd(errEnds->child);
  closeFd(execFailure[1]);

  // Takes the parent's pipe ends before any of the returns below, so its destructor closes them on
  // failure.
  Process process;
  process.pid_ = pid;
  process.outFd_ = outEnds->parent;
  process.errFd_ = errEnds->parent;
  if (pid < 0) {
    closeFd(execFailure[0]);
    process.pid_ = -1;
    return fail("cannot start " + command.program + ": " + std::strerror(forkError));
  }
  int execError = 0;
  ssize_t count;
  do {
    // Blocks until the exec is decided: success closes the pipe and gives 0 bytes, failure
    // delivers a whole errno.
    count = ::read(execFailure[0], &execError, sizeof execError);
  } while (count < 0 && errno == EINTR);
  closeFd(execFailure[0]);
  if (count == sizeof execError) {
    // Reaps the child, which exits right after reporting its error.
    process.wait(std::chrono::seconds(5));
    return fail("cannot run " + *path + ": " + std::strerror(execError));
  }
  return process;
}

Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // Assigning over a Process stops its running child first, then takes over the other's; the
    // source is left without a child or descriptors.
    release();
    pid_ = std::exchange(other.pid_, -1);
    outFd_ = std::exchange(other.outFd_, -1);
    errFd_ = std::exchange(other.errFd_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    outBuffer_ = std::move(other.outBuffer_);
  }
  return *this;
}

Process::~Process() { release(); }

void Process::release() {
  // Once status_ is set the child has been reaped and its pid may belong to another process, so it
  // must not be signalled.
  if (pid_ > 0 && !status_) stop();
  closeFd(outFd_);
  closeFd(errFd_);
  pid_ = -1;
}

Result<std::string> Process::readLine(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // One read may bring several lines. The buffer is searched before polling, so "a\nb\n" serves
    // two calls with a single read.
    if (size_t end = outBuffer_.find('\n'); end != std::string::npos) {
      std::string line = outBuffer_.substr(0, end);
      outBuffer_.erase(0, end + 1);
      return line;
    }
    if (outFd_ < 0) return fail("standard output is not a pipe");
    pollfd entry{outFd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      return fail("no line on standard output within " + std::to_string(timeout.count()) + " ms");
    }
    if (!readSome(outFd_, outBuffer_)) {
      // Output usually ends just before the exit, so a short wait lets the message include the
      // status.
      std::optional<int> status = wait(std::chrono::seconds(1));
      return fail("standard output ended without a line (exit status " +
                  (status ? std::to_string(*status) : std::string("unknown")) + ")");
    }
  }
}

ProcessResult Process::collect(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  ProcessResult result;
  // Starts with what readLine had read but not returned.
  result.out = std::exchange(outBuffer_, {});
  while (outFd_ >= 0 || errFd_ >= 0) {
    // Both pipes are watched together; reading one to its end first could leave the child blocked
    // on the other when it fills up.
    std::vector<pollfd> entries;
    if (outFd_ >= 0) entries.push_back({outFd_, POLLIN, 0});
    if (errFd_ >= 0) entries.push_back({errFd_, POLLIN, 0});
    int ready = ::poll(entries.data(), entries.size(), millisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) break;
    for (const pollfd& entry : entries) {
      if (entry.revents == 0) continue;
      bool isOut = entry.fd == outFd_;
      if (!readSome(entry.fd, isOut ? result.out : result.err)) closeFd(isOut ? outFd_ : errFd_);
    }
  }
  // Only the rest of the same deadline is left for the exit; with none left, wait still checks
  // once.
  std::optional<int> status = wait(std::chrono::milliseconds(millisecondsLeft(deadline)));
  if (!status) {
    result.timedOut = true;
    ::kill(pid_, SIGKILL);
    status = wait(std::chrono::seconds(10));
    // Keep what it wrote before it was killed.
    for (int* fd : {&outFd_, &errFd_}) {
      pollfd entry{*fd, POLLIN, 0};
      // Polls without waiting and stops when the pipe is empty, because a descendant of the child
      // may still hold the write end open.
      while (*fd >= 0 && ::poll(&entry, 1, 0) == 1 &&
             readSome(*fd, fd == &outFd_ ? result.out : result.err)) {
      }
    }
  }
  result.status = status.value_or(-1);
  return result;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (status_ || pid_ <= 0) return status_;
  auto deadline = Clock::now() + timeout;
  while (true) {
    int raw = 0;
    pid_t done = ::waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      status_ = decodeStatus(raw);
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    // Checked after waitpid, so a timeout of zero still makes one attempt.
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int Process::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return -1;
  if (status_) return *status_;
  ::kill(pid_, SIGTERM);
  // A child that handles SIGTERM within the grace period reports its own exit status; otherwise
  // SIGKILL follows. The result is -1 when there is no child or no status could be had.
  if (std::optional<int> status = wait(grace)) return *status;
  ::kill(pid_, SIGKILL);
  return wait(std::chrono::seconds(10)).value_or(-1);
}

Result<ProcessResult> runProcess(const Command& command, std::chrono::milliseconds timeout) {
  Result<Process> process = Process::start(command);
  if (!process) return std::unexpected(process.error());
  return process->collect(timeout);
}

}  // namespace tavori::rig
