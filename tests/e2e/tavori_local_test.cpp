// tavori-local as a user runs it, from a temporary state directory: start, sign the client in
// with the two lines it prints, use it; stop and start again with the state kept; start afresh;
// a port already taken; status and env, part by part as parts are killed; the catalog carried
// between one replica and several; starts that cannot happen, which leave the running platform
// as it was; what start tells only a terminal; a state directory that holds the user's own
// things; the programs' versions.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "or_throw.h"
#include "process.h"
#include "pty_session.h"
#include "run_cli.h"
#include "shipped_catalog.h"
#include "temp_files.h"
#include "temp_home.h"
#include "version.h"

namespace tavori::rig {
namespace {

namespace fs = std::filesystem;

// A socket listening on a port of 127.0.0.1 that the system picked, closed at the end.
class Listener {
 public:
  // The address is zeroed, so its port is 0 and bind lets the system choose a free one.
  // getsockname then reads back which port that was, which is why it has to come after bind.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The conditions run from left to right and stop at the first that fails, so no call gets a
    // socket that the step before it could not prepare.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // The socket address holds the port in network byte order, and callers want a plain number.
    port_ = ntohs(address.sin_port);
  }
  // The destructor closes the descriptor, so a copy would close it twice.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port that nothing listens on now.
int freePort() { return Listener().port(); }

class TavoriLocalTest : public ::testing::Test {
 protected:
  // This runs before the fixture's members are destroyed, so the state directory still exists and
  // stop can find what is running there. The result is ignored, since many tests have nothing left
  // to stop.
  void TearDown() override { local({"stop"}); }  // whatever a test left running

  // Runs tavori-local on the fixture's own state directory, the one that creds, start and the
  // client's helpers refer to.
  ProcessResult local(const std::vector<std::string>& args) { return localIn(state_, args); }

  // This is the whole environment of tavori-local. A TAVORI_PROFILE or NATS_URL set in the shell
  // that runs the tests does not reach it, and its HOME is a temporary one.
  Environment localEnv(const fs::path& state) const {
    return {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
            {"HOME", home_.path().string()},
            {"TAVORI_LOCAL_DIR", state.string()}};
  }

  // tavori-local with `state` as its state directory.
  ProcessResult localIn(const fs::path& state, const std::vector<std::string>& args) {
    // The limit covers a start that has to stop one platform and bring up another with several
    // replicas.
    Result<ProcessResult> result =
        runProcess({TAVORI_LOCAL_BINARY, args, localEnv(state)}, std::chrono::seconds(90));
    // A program that could not be run at all throws, which ends the test. A nonzero exit status is
    // no error here: it is returned for the caller to judge.
    if (!result) throw std::runtime_error(result.error().message);
    EXPECT_FALSE(result->timedOut) << commandLine(args, "tavori-local");
    return *result;
  }

  // tavori-local run from the directory `cwd`, with TAVORI_LOCAL_DIR as given (relative to it).
  ProcessResult localFrom(const fs::path& cwd, const std::string& localDir,
                          const std::vector<std::string>& args) {
    // The same environment as localEnv, except that the state directory is passed as the caller
    // wrote it. A relative path such as . or .. must reach tavori-local unresolved.
    Environment env = {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
                       {"HOME", home_.path().string()},
                       {"TAVORI_LOCAL_DIR", localDir}};
    // The first word after the script becomes $0, here the directory, and the rest become $@: the
    // program and its arguments. Quoting keeps spaces in any of them whole, && starts nothing if
    // the directory cannot be entered, and exec makes tavori-local itself the process that the
    // time limit applies to.
    std::vector<std::string> shellArgs = {"-c", "cd \"$0\" && exec \"$@\"", cwd.string(),
                                          TAVORI_LOCAL_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    Result<ProcessResult> result =
        runProcess({"/bin/sh", shellArgs, env}, std::chrono::seconds(90));
    if (!result) throw std::runtime_error(result.error().message);
    EXPECT_FALSE(result->timedOut) << commandLine(args, "tavori-local");
    return *result;
  }

  // What the platform's programs logged in `state`, each log under its name.
  static std::string logsOf(const fs::path& state) {
    // Printed when a start fails, since the reason may lie in a log and not in what tavori-local
    // printed.
    std::string logs;
    std::error_code error;
    // With an error code the iterator does not throw on a state directory that does not exist: the
    // loop then runs zero times and the result is empty.
    for (const auto& entry : fs::directory_iterator(state, error)) {
      if (entry.path().extension() != ".log") continue;
      logs += entry.path().filename().string() + ":\n" + readFile(entry.path()).value_or("") + "\n";
    }
    return logs;
  }

  // Starts on `port` and expects the two lines that sign the client in: the local profile, and
  // auth to this server under it.
  void start(int port, std::vector<std::string> extra = {}) {
    // The platform need not be stopped first: several tests call this while one runs, to check
    // that the new start replaces it.
    std::vector<std::string> args = {"start", "--port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult started = local(args);
    // A fatal failure returns from this helper, not from the test that called it. natsUrl_ and
    // lastStartOut_ then keep the values of the start before.
    ASSERT_EQ(started.status, 0) << started.out << started.err << logsOf(state_);
    EXPECT_EQ(started.err, "");
    std::string url = "nats://127.0.0.1:" + std::to_string(port);
    // Just the end is compared here, since the text before it depends on the mode and the catalog.
    // The tests check that part themselves through lastStartOut_.
    EXPECT_TRUE(started.out.ends_with("\nexport TAVORI_PROFILE=local\nNATS_URL=" + url +
                                      " tavori-cli auth --token-file " + creds().string() + "\n"))
        << started.out;
    natsUrl_ = url;
    lastStartOut_ = started.out;
  }

  // The start writes this file, so it can be read after the first successful start. A start with
  // --fresh replaces its content.
  fs::path creds() const { return state_ / "client.creds"; }

  // The client as those lines leave it: under the local profile, NATS_URL given to auth only.
  CliEnv clientEnv(const std::vector<std::string>& args) const {
    // Commands other than auth get no NATS_URL, so they reach the server only through what auth
    // stored in the local profile. Setting it for them too would hide a sign-in that did not
    // record its server.
    CliEnv env = CliEnv(user_).set("TAVORI_PROFILE", "local");
    if (!args.empty() && args.front() == "auth") env.set("NATS_URL", natsUrl_);
    return env;
  }

  // Use this where the test judges the outcome itself; expectCli is for commands that must succeed
  // with a known output.
  CliResult cli(const std::vector<std::string>& args) { return runCli(args, clientEnv(args)); }

  // The default argument is evaluated where the call is written, so a failure is reported at the
  // test's line and not in this helper.
  void expectCli(const std::vector<std::string>& args, const std::string& out,
                 std::source_location caller = std::source_location::current()) {
    // Expects nothing on standard error and exit status 0 besides the given output.
    rig::expectRun(args, clientEnv(args), out, "", 0, caller);
  }

  // state_ is built from dir_, and members are initialized in the order they are declared, so dir_
  // must stay above it. The directory state itself is not created here: the tests of refused
  // starts check that it does not appear.
  TempDir dir_;
  TempHome home_;  // tavori-local's HOME
  TempHome user_;  // the client's HOME
  fs::path state_ = dir_.path() / "state";
  std::string natsUrl_;
  std::string lastStartOut_;
};

TEST_F(TavoriLocalTest, StartSignsTheClientInAndStopAndStartKeepTheState) {
  // Both starts use this one port. The client signs in once and its sign-in is bound to the
  // server's address, so the second start has to answer at the same one.
  int port = freePort();
  start(port);
  EXPECT_TRUE(
      lastStartOut_.starts_with("Local platform on " + natsUrl_ + ", from the shipped catalog."))
      << lastStartOut_;
  // The directory is made by the start and must be closed to others, as must the files in it that
  // hold keys and credentials.
  EXPECT_EQ(permissionsOf(state_), fs::perms(0700));
  for (const char* secret : {"client.creds", "devplatform.creds", "signing.key"}) {
    EXPECT_EQ(permissionsOf(state_ / secret), fs::perms(0600)) << secret;
  }

  // These two files stand for a sign-in made without a profile. They are read again after auth, to
  // show that signing in under the local profile wrote elsewhere.
  user_.installCreds("stranger.creds");  // the user's own sign-in, elsewhere
  user_.writeAuthFile("own.token.kept");
  CliResult auth = cli({"auth", "--token-file", creds().string()});
  ASSERT_EQ(auth.status, 0) << auth.out << auth.err;
  // The sign-in is the local profile's, bound to this server; the user's own is left alone.
  EXPECT_EQ(readFile(user_.tavoriDir() / "profiles" / "local" / "server"), natsUrl_ + "\n");
  EXPECT_EQ(readFile(user_.tokenFile()), readFile(fixturePath("stranger.creds")));
  EXPECT_EQ(readFile(user_.authFile()), "own.token.kept");
  expectCli({"workflow", "list"}, kShippedWorkflows);
  // This is the change that the second start must still know.
  CliResult created = cli({"secret", "create", "-n", "kept", "-v", "not-a-real-secret"});
  ASSERT_EQ(created.status, 0) << created.out << created.err;

  const std::string where = "state: " + state_.string() + "\n";
  // While the platform runs, status ends with 0 and env prints the line to be evaluated by a
  // shell.
  ProcessResult status = local({"status"});
  EXPECT_EQ(status.out, "running on " + natsUrl_ + "\n" + where);
  EXPECT_EQ(status.status, 0);
  ProcessResult env = local({"env"});
  EXPECT_EQ(env.out, "export TAVORI_PROFILE=local\n");
  EXPECT_EQ(env.status, 0);

  ProcessResult stopped = local({"stop"});
  EXPECT_EQ(stopped.status, 0) << stopped.err;
  EXPECT_EQ(stopped.out,
            "The local platform is stopped. Its state stays in " + state_.string() + ".\n");
  // Once stopped, status ends with 3, which the other tests use as the sign that nothing runs. The
  // state directory is still named.
  status = local({"status"});
  EXPECT_EQ(status.out, "not running\n" + where);
  EXPECT_EQ(status.status, 3);
  env = local({"env"});
  // The error goes to standard error and standard output stays empty, so a shell that evaluates
  // the output of env sets nothing.
  EXPECT_EQ(env.out, "");
  EXPECT_EQ(env.err,
            "Error: the local platform is not running: start it with tavori-local start\n");
  EXPECT_EQ(env.status, 1);
  EXPECT_NE(cli({"workflow", "list"}).status, 0);
  // Stopping twice does no harm: the second stop just says that there is nothing to stop.
  EXPECT_EQ(local({"stop"}).out, "The local platform is not running.\n");

  // Started again: the identities, the sign-in and the catalog as they were.
  start(port);
  // The start names the catalog it used, so this tells a kept catalog from the shipped one before
  // any secret is read.
  EXPECT_TRUE(lastStartOut_.starts_with("Local platform on " + natsUrl_ +
                                        ", from the catalog as the last run left it."))
      << lastStartOut_;
  // No auth comes between the second start and this command. It succeeds only if the server still
  // accepts the credentials of the first run.
  CliResult described = cli({"secret", "describe", "-n", "kept"});
  EXPECT_EQ(described.status, 0) << described.out << described.err;
  EXPECT_NE(described.out.find("kept"), std::string::npos) << described.out;
}

TEST_F(TavoriLocalTest, FreshStartForgetsTheIdentitiesAndTheCatalog) {
  int port = freePort();
  start(port);
  // Kept to compare with the credentials after the fresh start, which writes to the same path.
  std::string oldCreds = readFile(creds()).value_or("");
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  ASSERT_EQ(cli({"secret", "create", "-n", "forgotten", "-v", "x"}).status, 0);

  // The first platform still runs, so this start also has to take its place on the same port.
  start(port, {"--fresh"});
  EXPECT_TRUE(
      lastStartOut_.starts_with("Local platform on " + natsUrl_ + ", from the shipped catalog."));
  // If both reads failed they would be equal, so missing files fail here too.
  EXPECT_NE(readFile(creds()).value_or(""), oldCreds);
  // The client still holds the old creds: the new server does not know them.
  CliResult refused = cli({"secret", "list"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("nats: authorization violation"), std::string::npos) << refused.err;

  // A new sign-in with the new credentials is needed before the catalog can be seen. The exact
  // list then shows that the secret created above is gone.
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  expectCli({"secret", "list"}, kShippedSecrets);
}

TEST_F(TavoriLocalTest, PortTakenByAnotherProgramIsRefusedNamingAnotherPort) {
  // It keeps listening until the test ends, so the port stays taken during the start.
  Listener taken;
  ProcessResult refused = local({"start", "--port", std::to_string(taken.port())});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  std::smatch match;
  // The message is matched as a pattern because the port it suggests is not known beforehand. The
  // group captures that port, and the dots, brackets and question mark of the text are escaped to
  // stand for themselves.
  std::regex message(
      "Error: port " + std::to_string(taken.port()) +
      " on 127\\.0\\.0\\.1 is taken by another program \\(another NATS server\\?\\), "
      "and the local platform runs a server of its own\\. Stop that program, or "
      "start on a free port: tavori-local start --port ([0-9]+)\n");
  ASSERT_TRUE(std::regex_match(refused.err, match, message)) << refused.err;
  // Suggesting the taken port again would be no help.
  EXPECT_NE(std::stoi(match[1]), taken.port());
  // The refused start has left nothing running.
  EXPECT_EQ(local({"status"}).status, 3);
}

TEST_F(TavoriLocalTest, PortThatIsNoPortIsRefusedBeforeAnythingStarts) {
  // The values lie just outside the range on both sides (0 and 65536), have text after the digits,
  // or are empty. Each must be refused before the state directory is made.
  for (const std::string port : {"0", "65536", "42x", ""}) {
    ProcessResult refused = local({"start", "--port", port});
    EXPECT_EQ(refused.status, 1) << port;
    EXPECT_EQ(refused.err, "Error: --port needs a port number (1-65535), not \"" + port + "\"\n");
    EXPECT_FALSE(fs::exists(state_)) << port;
  }
  // The replicas follow the same rule with a range of 1 to 16, so 17 is the first number too high.
  for (const std::string replicas : {"0", "17", "two"}) {
    ProcessResult refused = local({"start", "--replicas", replicas});
    EXPECT_EQ(refused.status, 1) << replicas;
    EXPECT_EQ(refused.err,
              "Error: --replicas needs a number of replicas (1-16), not \"" + replicas + "\"\n");
    EXPECT_FALSE(fs::exists(state_)) << replicas;
  }
}

// Whether the process runs (one that has exited but is not reaped yet does not).
bool runs(pid_t pid) {
  // The file reads like "123 (name) S 1 ...": the state letter follows the closing bracket of the
  // name, and Z marks a process that has exited but has not been reaped. A process that is gone
  // has no such file, which gives false as well. One stopped by SIGSTOP has the letter T and still
  // counts as running.
  std::optional<std::string> stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  return stat && stat->find(") Z") == std::string::npos;
}

// The pid in a pid file of the state directory, while that process runs.
std::optional<pid_t> runningPid(const fs::path& pidFile) {
  // A missing or empty pid file and a pid whose process has ended all give the same answer,
  // nothing, so callers need not tell them apart.
  std::optional<std::string> text = readFile(pidFile);
  if (!text || text->empty()) return std::nullopt;
  // The number is read up to the first character that is no digit, so a line break after it does
  // not matter. Text that does not begin with a number makes stoi throw.
  pid_t pid = std::stoi(*text);
  return runs(pid) ? std::optional<pid_t>(pid) : std::nullopt;
}

TEST_F(TavoriLocalTest, ReplicasShareTheCatalogAsTheSinglePlatformLeftItAndStopEndsThemAll) {
  int port = freePort();
  start(port);
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  // Created by the single platform, so it has to be carried into the store that the replicas
  // share.
  ASSERT_EQ(cli({"secret", "create", "-n", "kept", "-v", "x"}).status, 0);

  // No stop comes before this: the start itself ends the single platform and goes on from its
  // catalog.
  start(port, {"--replicas", "3"});
  EXPECT_TRUE(lastStartOut_.starts_with("Local platform on " + natsUrl_ +
                                        " (3 replicas sharing one catalog), from the catalog as "
                                        "the last run left it."))
      << lastStartOut_;
  // The store holds the secrets' values: owner-only, whatever its state directory's mode.
  EXPECT_EQ(permissionsOf(state_ / "jetstream"), fs::perms(0700));
  std::vector<pid_t> replicas;
  // The first replica's file has no number and is the same one that a single platform uses.
  for (const char* pidFile : {"devplatform.pid", "devplatform-2.pid", "devplatform-3.pid"}) {
    std::optional<pid_t> pid = runningPid(state_ / pidFile);
    // Fatal, since the pid is dereferenced on the next line.
    ASSERT_TRUE(pid) << pidFile;
    replicas.push_back(*pid);
  }
  // The sign-in of the single platform is good on every replica; whichever answers, the list is
  // the same.
  ASSERT_EQ(cli({"secret", "create", "-n", "shared", "-v", "x"}).status, 0);
  // The shipped secrets take the numbers 1 to 3, so the one made in single mode is 4 and the one
  // made through a replica is 5.
  std::string expected = kShippedSecrets + "4  kept\n5  shared\n";
  // The client does not choose which replica answers, so the list is asked for several times to
  // give more than one of them a chance to.
  for (int i = 0; i < 6; ++i) expectCli({"secret", "list"}, expected);

  EXPECT_EQ(local({"stop"}).status, 0);
  // The pids were read before the stop, so this checks the processes themselves, whatever has
  // become of their pid files.
  for (pid_t pid : replicas) EXPECT_FALSE(runs(pid)) << pid;
  EXPECT_EQ(local({"status"}).status, 3);
  // Started again with replicas, the bucket keeps what they did.
  start(port, {"--replicas", "2"});
  expectCli({"secret", "list"}, expected);
  // Going from three replicas to two must not leave a third one running from before.
  EXPECT_FALSE(runningPid(state_ / "devplatform-3.pid"));
}

// Kills every program of the platform with SIGKILL, as a crash would, and waits until they are
// gone.
void killPlatform(const fs::path& state) {
  // Every pid is collected first and all are killed together, so that no part has time to react to
  // the loss of another.
  std::vector<pid_t> pids;
  for (const auto& entry : fs::directory_iterator(state)) {
    if (entry.path().extension() != ".pid") continue;
    if (std::optional<pid_t> pid = runningPid(entry.path())) pids.push_back(*pid);
  }
  // Without this, a state directory with nothing running would pass for a crash, and the test
  // would go on to check an ordinary start.
  ASSERT_FALSE(pids.empty());
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
  // The processes share one limit of 10 s between them.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (pid_t pid : pids) {
    // This polls /proc because waitpid works just on a process's own children, and these were
    // started by tavori-local.
    while (runs(pid) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(runs(pid)) << pid;
  }
}

// Sends the signal to a process of the platform; after SIGKILL, waits until it is gone.
void signalPart(pid_t pid, int signal) {
  ASSERT_EQ(::kill(pid, signal), 0) << pid;
  // SIGSTOP and SIGCONT leave the process in place, so there is no end to wait for.
  if (signal != SIGKILL) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (runs(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(runs(pid)) << pid;
}

TEST_F(TavoriLocalTest, StatusChecksTheServerAndEachReplicaByItsPidAndByAnAnswer) {
  int port = freePort();
  start(port, {"--replicas", "3"});
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  // The pids are read while all of it runs: the later steps kill these processes one by one, and
  // the JSON is compared with them.
  std::optional<pid_t> server = runningPid(state_ / "nats-server.pid");
  ASSERT_TRUE(server);
  std::vector<pid_t> replicas;
  for (const char* pidFile : {"devplatform.pid", "devplatform-2.pid", "devplatform-3.pid"}) {
    std::optional<pid_t> pid = runningPid(state_ / pidFile);
    ASSERT_TRUE(pid) << pidFile;
    replicas.push_back(*pid);
  }
  // The messages name the logs by full path, so the expected text is built from the state
  // directory.
  auto log = [&](const char* name) { return (state_ / name).string(); };
  const std::string where = "state: " + state_.string() + "\n";
  // The number of replicas that answer goes in front: "degraded: 2" and this give "degraded: 2 of
  // 3 replicas answer, on" and the address.
  const std::string degraded = " of 3 replicas answer, on " + natsUrl_ + "\n";
  const std::string secondGone = "replica 2 is not running: see " + log("devplatform-2.log") + "\n";

  // One signal to one part, and what status must then print and return. A signal of 0 marks a step
  // that sends nothing, and its pid is not used.
  struct Step {
    std::string what;
    pid_t pid;
    int signal;
    std::string out;
    int status;
  };
  // The steps build on each other: a part killed in one stays dead in the next, so their order
  // matters. Status returns 0 while all parts answer, 4 while at least one replica does but not
  // all, and 3 once none can. In the last step the server alone is named, although the replicas
  // are dead as well.
  const std::vector<Step> steps = {
      {"all of it runs", 0, 0, "running on " + natsUrl_ + "\n" + where, 0},
      // Alive by its pid, yet it cannot answer: only a request that reaches this very replica
      // tells.
      {"replica 2 stopped", replicas[1], SIGSTOP,
       "degraded: 2" + degraded + "replica 2 (pid " + std::to_string(replicas[1]) +
           ") does not answer: see " + log("devplatform-2.log") + "\n" + where,
       4},
      {"replica 2 continued", replicas[1], SIGCONT, "running on " + natsUrl_ + "\n" + where, 0},
      {"replica 2 killed", replicas[1], SIGKILL, "degraded: 2" + degraded + secondGone + where, 4},
      {"replica 1 killed", replicas[0], SIGKILL,
       "degraded: 1" + degraded + "replica 1 is not running: see " + log("devplatform.log") + "\n" +
           secondGone + where,
       4},
      {"every replica killed", replicas[2], SIGKILL,
       "not running\nreplica 1 is not running: see " + log("devplatform.log") + "\n" + secondGone +
           "replica 3 is not running: see " + log("devplatform-3.log") + "\n" + where,
       3},
      {"the server killed", *server, SIGKILL,
       "not running\nnats-server is not running: see " + log("nats-server.log") + "\n" + where, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.signal != 0) {
      // A fatal failure inside signalPart would otherwise return from that function alone, and the
      // steps after it would be judged against a platform in the wrong state.
      ASSERT_NO_FATAL_FAILURE(signalPart(step.pid, step.signal));
    }
    ProcessResult status = local({"status"});
    EXPECT_EQ(status.out, step.out);
    EXPECT_EQ(status.err, "");
    EXPECT_EQ(status.status, step.status);
    ProcessResult env = local({"env"});
    // A degraded platform can still be used, so env succeeds for status 0 and 4 and fails just for
    // 3.
    EXPECT_EQ(env.status, step.status == 3 ? 1 : 0) << env.err;
    if (step.status != 3) {
      EXPECT_EQ(env.out, "export TAVORI_PROFILE=local\n");
    }
    // The JSON is checked at this one step, with a single replica left. The step is found by its
    // text, so the name in the table and the one here must stay the same.
    if (step.what != "replica 1 killed") continue;

    // The client goes on through the replica left, and scripts read the same as JSON.
    for (int i = 0; i < 3; ++i) expectCli({"secret", "list"}, kShippedSecrets);
    // The exit status is the same as that of the plain form, so a script may use either.
    ProcessResult json = local({"status", "--json"});
    EXPECT_EQ(json.status, 4);
    // Describes one program as the JSON does. A part that does not run has null for its pid but
    // keeps its log, so that a reader can still find out why it ended.
    auto part = [](std::optional<pid_t> pid, bool answers, const std::string& log) {
      return nlohmann::ordered_json{
          {"pid", pid ? nlohmann::ordered_json(*pid) : nlohmann::ordered_json()},
          {"answers", answers},
          {"log", log}};
    };
    // An ordered_json keeps its keys in the order given and compares them in that order, so a key
    // moved in the output fails the test as a changed value does.
    nlohmann::ordered_json expected = {
        {"state", "degraded"},
        {"url", natsUrl_},
        {"port", port},
        {"state_directory", state_.string()},
        {"server", part(server, true, log("nats-server.log"))},
        {"replicas",
         nlohmann::ordered_json::array({part(std::nullopt, false, log("devplatform.log")),
                                        part(std::nullopt, false, log("devplatform-2.log")),
                                        part(replicas[2], true, log("devplatform-3.log"))})},
        {"replicas_answering", 1},
        {"catalog", {{"store", "bucket"}, {"path", log("jetstream")}}}};
    // With exceptions turned off, output that is not JSON gives a discarded value, which is
    // unequal to the expected document. The test then fails with the raw output shown.
    EXPECT_EQ(nlohmann::ordered_json::parse(json.out, nullptr, false), expected) << json.out;
  }
}

TEST_F(TavoriLocalTest, StatusOfOneReplicaAsJsonAndOnceItIsKilled) {
  int port = freePort();
  start(port);
  // Both pids go into the expected document, and the second is the process killed further down.
  std::optional<pid_t> server = runningPid(state_ / "nats-server.pid");
  std::optional<pid_t> platform = runningPid(state_ / "devplatform.pid");
  ASSERT_TRUE(server && platform);
  ProcessResult json = local({"status", "--json"});
  EXPECT_EQ(json.status, 0);
  // One replica is still listed as an array of one, so a reader needs no second form. What differs
  // from several replicas is the catalog: it is kept in the file state.json instead of the bucket.
  nlohmann::ordered_json expected = {
      {"state", "running"},
      {"url", natsUrl_},
      {"port", port},
      {"state_directory", state_.string()},
      {"server",
       {{"pid", *server}, {"answers", true}, {"log", (state_ / "nats-server.log").string()}}},
      {"replicas",
       nlohmann::ordered_json::array({{{"pid", *platform},
                                       {"answers", true},
                                       {"log", (state_ / "devplatform.log").string()}}})},
      {"replicas_answering", 1},
      {"catalog", {{"store", "state.json"}, {"path", (state_ / "state.json").string()}}}};
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out, nullptr, false), expected) << json.out;

  // The server goes on running, so what follows tests the loss of the platform's program alone.
  ASSERT_NO_FATAL_FAILURE(signalPart(*platform, SIGKILL));
  ProcessResult status = local({"status"});
  // With one replica the message gives the program's name, where several are told apart by number.
  // Since no replica is left to answer, this is "not running" and not "degraded".
  EXPECT_EQ(status.out, "not running\ntavori-devplatform is not running: see " +
                            (state_ / "devplatform.log").string() + "\nstate: " + state_.string() +
                            "\n");
  EXPECT_EQ(status.status, 3);
  json = local({"status", "--json"});
  EXPECT_EQ(json.status, 3);
  nlohmann::ordered_json document = nlohmann::ordered_json::parse(json.out, nullptr, false);
  EXPECT_EQ(document["state"], "not running") << json.out;
  EXPECT_EQ(document["replicas_answering"], 0) << json.out;
  // The server is still alive, but env goes by whether the platform can answer.
  EXPECT_EQ(local({"env"}).status, 1);

  // Stopped: nothing runs, and nothing is said to.
  ASSERT_EQ(local({"stop"}).status, 0);
  json = local({"status", "--json"});
  EXPECT_EQ(json.status, 3);
  document = nlohmann::ordered_json::parse(json.out, nullptr, false);
  EXPECT_EQ(document["state"], "not running") << json.out;
  EXPECT_TRUE(document["url"].is_null() && document["port"].is_null()) << json.out;
  EXPECT_TRUE(document["server"].is_null()) << json.out;
  EXPECT_EQ(document["replicas"], nlohmann::ordered_json::array()) << json.out;
  // The place of the catalog is known without a running platform, since it belongs to the state
  // directory.
  EXPECT_EQ(document["catalog"]["store"], "state.json") << json.out;
}

TEST_F(TavoriLocalTest, StartTellsATerminalAloneWhereTheCatalogIsKeptAndHowToStartAfresh) {
  int port = freePort();
  // Each mode is started twice on the same port: first on a terminal, then with its output
  // captured.
  struct Case {
    std::vector<std::string> mode;
    std::string kept;
    std::string startedFrom;  // the second start of each
  };
  // The second case follows the first in the same state directory, so its first start also
  // switches from the single platform to replicas.
  const std::vector<Case> cases = {
      // Nothing changed yet: no state file was written, and the shipped catalog is used again.
      {{}, (state_ / "state.json").string(), "the shipped catalog"},
      {{"--replicas", "2"},
       "the JetStream bucket \"catalog\", its store in " + (state_ / "jetstream").string(),
       "the catalog as the last run left it"}};
  for (const Case& next : cases) {
    SCOPED_TRACE(next.kept);
    std::vector<std::string> args = {"start", "--port", std::to_string(port)};
    args.insert(args.end(), next.mode.begin(), next.mode.end());
    // A pseudo-terminal makes the program see a terminal as its output, which a pipe would not.
    // The environment is the same as in the other tests.
    PtySession session = orThrow(PtySession::start({TAVORI_LOCAL_BINARY, args, localEnv(state_)}));
    EXPECT_EQ(session.finish(std::chrono::seconds(90)), 0) << session.screen();
    // The terminal turns each line break into \r\n, so the expected text has that form here and a
    // plain \n in the piped output below.
    EXPECT_NE(session.screen().find(". Its state is kept in " + state_.string() +
                                    ".\r\nThe catalog is kept in " + next.kept +
                                    "; tavori-local start --fresh starts afresh (new identities, "
                                    "the shipped catalog).\r\nSign the client in"),
              std::string::npos)
        << session.screen();

    // Piped, the output is what it always was.
    start(port, next.mode);
    // A single platform says nothing about replicas, so that part of the expected line is empty.
    std::string replicas = next.mode.empty() ? "" : " (2 replicas sharing one catalog)";
    // The whole output is compared, so the sentence about where the catalog is kept and how to
    // start afresh must be absent.
    EXPECT_EQ(lastStartOut_, "Local platform on " + natsUrl_ + replicas + ", from " +
                                 next.startedFrom + ". Its state is kept in " + state_.string() +
                                 ".\nSign the client in with these two lines:\n\nexport "
                                 "TAVORI_PROFILE=local\nNATS_URL=" +
                                 natsUrl_ + " tavori-cli auth --token-file " + creds().string() +
                                 "\n");
  }
}

TEST_F(TavoriLocalTest, SwitchingBetweenOneReplicaAndReplicasCarriesTheCatalogBothWays) {
  int port = freePort();
  start(port);
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  ASSERT_EQ(cli({"secret", "create", "-n", "made-in-single-mode", "-v", "x"}).status, 0);
  // The expected list grows along with the secrets made below, so each switch is checked for
  // everything made before it.
  std::string expected = kShippedSecrets + "4  made-in-single-mode\n";

  // Each switch after a stop by kill -9, and after a start that stops the other mode itself.
  struct Switch {
    std::vector<std::string> mode;
    bool killed;
    std::string created;
  };
  // The rows go back and forth between the two stores, so each start must take the catalog from
  // the store that the run before it wrote to. The last row creates nothing and just checks what
  // it finds.
  const std::vector<Switch> switches = {{{"--replicas", "2"}, false, "made-with-two"},
                                        {{}, false, "made-in-single-again"},
                                        {{"--replicas", "3"}, true, "made-with-three"},
                                        {{}, true, "made-in-single-at-last"},
                                        {{"--replicas", "2"}, true, ""}};
  // The number of the last secret so far. The four created below become 5 to 8.
  int number = 4;
  for (const Switch& next : switches) {
    // When the mode is not empty, its second word is the number of replicas.
    SCOPED_TRACE(next.mode.empty() ? "one replica" : next.mode[1] + " replicas");
    if (next.killed) {
      // The platform leaves its pid files and store as they were at that moment, and the next
      // start has to cope with them.
      ASSERT_NO_FATAL_FAILURE(killPlatform(state_));
    }
    start(port, next.mode);
    EXPECT_NE(lastStartOut_.find(", from the catalog as the last run left it."), std::string::npos)
        << lastStartOut_;
    // Asked for several times, since with replicas any of them may answer.
    for (int i = 0; i < 3; ++i) expectCli({"secret", "list"}, expected);
    if (next.created.empty()) continue;
    CliResult created = cli({"secret", "create", "-n", next.created, "-v", "x"});
    ASSERT_EQ(created.status, 0) << created.out << created.err;
    // The number is raised before it is used: the first secret made here is listed as "5
    // made-with-two".
    expected += std::to_string(++number) + "  " + next.created + "\n";
  }
}

TEST_F(TavoriLocalTest, StartOnAPortTakenByAnotherProgramLeavesTheRunningPlatformRunning) {
  int port = freePort();
  start(port);
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  // The text of the server's pid file is compared again at the end. If it is the same, the server
  // was not stopped and started anew behind the refusal.
  std::string running = readFile(state_ / "nats-server.pid").value_or("");

  Listener taken;
  // The port is checked before the running platform is touched. In the other order, a refused
  // start would leave the user with nothing running.
  ProcessResult refused = local({"start", "--port", std::to_string(taken.port())});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(refused.err.starts_with("Error: port " + std::to_string(taken.port()) +
                                      " on 127.0.0.1 is taken by another program"))
      << refused.err;

  ProcessResult status = local({"status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "running on " + natsUrl_ + "\nstate: " + state_.string() + "\n");
  EXPECT_EQ(readFile(state_ / "nats-server.pid").value_or(""), running);
  // The old sign-in still works, so neither the identities nor the catalog was changed.
  expectCli({"secret", "list"}, kShippedSecrets);
}

TEST_F(TavoriLocalTest, AStartOrStopUnderWayRefusesAnotherAtOnceAndChangesNothing) {
  int port = freePort();
  start(port);
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);

  // Another tavori-local holds the state directory's lock.
  int lock = ::open((state_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // A lock of this kind belongs to the open file, so it keeps out other processes until the
  // descriptor is closed. O_CLOEXEC keeps it from the programs this test runs, which would
  // otherwise hold the lock as well.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const std::string busy =
      "Error: another tavori-local is starting or stopping the local platform "
      "of " +
      state_.string() + ": try again once it is done\n";
  // The second row is the one that could do most harm: on another port and with --fresh, it would
  // remove the identities and the catalog if it did not stop at the lock.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"start", "--port", std::to_string(port)},
        std::vector<std::string>{"start", "--port", std::to_string(freePort()), "--fresh"},
        std::vector<std::string>{"stop"}}) {
    ProcessResult refused = local(args);
    EXPECT_EQ(refused.status, 1) << args[0];
    EXPECT_EQ(refused.err, busy);
  }
  ::close(lock);
  // Closing the descriptor released the lock, which the stop in TearDown needs too. Status and the
  // list then show the platform as it was before the three attempts.
  EXPECT_EQ(local({"status"}).status, 0);
  expectCli({"secret", "list"}, kShippedSecrets);
}

TEST_F(TavoriLocalTest, TwoStartsAtOnceLeaveOnePlatformRunning) {
  int port = freePort();
  std::vector<std::string> args = {"start", "--port", std::to_string(port)};
  // The async policy gives each start a thread of its own. With the default policy both could be
  // put off until get is called, and would then run one after the other.
  auto first = std::async(std::launch::async, [&] { return local(args); });
  auto second = std::async(std::launch::async, [&] { return local(args); });
  int started = 0;
  // Either of the two may win, so both results are judged by the same rule.
  for (ProcessResult result : {first.get(), second.get()}) {
    if (result.status == 0) {
      ++started;
      continue;
    }
    // The one that came second is refused at once, never half-done.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error: another tavori-local is starting or stopping the local "
              "platform of " +
                  state_.string() + ": try again once it is done\n");
  }
  // Both may succeed: if the second begins after the first has let go of the lock, it is an
  // ordinary start over a running platform. What cannot be is that neither succeeds.
  EXPECT_GE(started, 1);
  // The starts did not go through start(), which would have set this, and the client's auth takes
  // its address from it.
  natsUrl_ = "nats://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(local({"status"}).status, 0);
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  expectCli({"secret", "list"}, kShippedSecrets);
}

TEST_F(TavoriLocalTest, StateDirectoryThatTheServerConfigurationCannotNameIsRefused) {
  // Each name holds one of the characters refused: a double quote, a backslash and a line break,
  // which is a control character.
  for (const std::string name : {"say \"hi\"", "back\\slash", "two\nlines"}) {
    fs::path state = dir_.path() / name;
    ProcessResult refused = localIn(state, {"start", "--port", std::to_string(freePort())});
    EXPECT_EQ(refused.status, 1) << name;
    // The start and the end of the message are checked on their own, which leaves open how the
    // name between them is printed.
    EXPECT_TRUE(refused.err.starts_with("Error: the state directory "));
    EXPECT_NE(refused.err.find(" cannot be named in nats-server's configuration: it holds a "
                               "double quote, a backslash or a control character. Choose "
                               "another with TAVORI_LOCAL_DIR\n"),
              std::string::npos)
        << refused.err;
    // The refusal comes before the directory is made.
    EXPECT_FALSE(fs::exists(state)) << name;
  }
}

TEST_F(TavoriLocalTest, StateDirectoryOfAnOlderTavoriLocalCarriesTheCatalogOfItsLastRun) {
  int port = freePort();
  start(port, {"--replicas", "2"});
  ASSERT_EQ(cli({"auth", "--token-file", creds().string()}).status, 0);
  ASSERT_EQ(cli({"secret", "create", "-n", "made-with-replicas", "-v", "x"}).status, 0);
  std::string expected = kShippedSecrets + "4  made-with-replicas\n";
  // An older tavori-local recorded no store: the one written to last holds the catalog.
  struct Step {
    std::vector<std::string> mode;
    std::string created;
  };
  // The first step starts a single platform when the replicas' bucket was written to last; the
  // second starts replicas when state.json was. So both directions are tested without the record.
  for (const Step& next : {Step{{}, "made-in-single-mode"}, Step{{"--replicas", "3"}, ""}}) {
    // The stop comes first, so that no running program can write the record again once it is
    // removed.
    ASSERT_EQ(local({"stop"}).status, 0);
    fs::remove(state_ / "catalog-store");
    start(port, next.mode);
    EXPECT_NE(lastStartOut_.find(", from the catalog as the last run left it."), std::string::npos)
        << lastStartOut_;
    expectCli({"secret", "list"}, expected);
    if (next.created.empty()) continue;
    ASSERT_EQ(cli({"secret", "create", "-n", next.created, "-v", "x"}).status, 0);
    // The replicas' secret is number 4, so the one made in single mode follows as 5.
    expected += "5  " + next.created + "\n";
  }
}

// A state directory the user keeps other things in (TAVORI_LOCAL_DIR=.): tavori-local names it
// as the user would, never uses a jetstream directory it did not make, and a fresh start removes
// only what tavori-local made.
TEST_F(TavoriLocalTest, AStateDirectoryOfTheUsersOwnKeepsEverythingButWhatTavoriLocalMade) {
  // These names lie close to what the platform might keep there: two end in .ports, one of them
  // beginning with nats-server_, and one sits in the directory where the replicas' store would go.
  // A clean-up that matched names too loosely would remove them.
  const std::map<std::string, std::string> own = {
      {"src/main.c", "int main() {}\n"},
      {"build.ports", "8080\n"},
      {"nats-server_notes.ports", "not a pid\n"},
      {"jetstream/README", "notes on JetStream\n"},
  };
  for (const auto& [name, text] : own) {
    // The parent has to exist before the file can be written. The first of these calls also makes
    // the state directory, which in the other tests the start does.
    fs::create_directories((state_ / name).parent_path());
    writeFile(state_ / name, text);
  }
  // A directory others may read (a project's, say) keeps its mode; what is secret is owner-only.
  fs::permissions(state_, fs::perms(0755));
  std::string port = std::to_string(freePort());
  // The directory is given below as a relative path, but the messages must show it in full,
  // whatever directory the program was run from.
  const std::string kept = "Its state is kept in " + state_.string() + ".\n";

  ProcessResult started = localFrom(state_, ".", {"start", "--port", port});
  ASSERT_EQ(started.status, 0) << started.out << started.err;
  EXPECT_NE(started.out.find(kept), std::string::npos) << started.out;
  EXPECT_TRUE(started.out.ends_with("tavori-cli auth --token-file " + creds().string() + "\n"))
      << started.out;

  EXPECT_EQ(permissionsOf(state_), fs::perms(0755));
  for (const char* secret : {"client.creds", "devplatform.creds", "signing.key"}) {
    EXPECT_EQ(permissionsOf(state_ / secret), fs::perms(0600)) << secret;
  }

  // One platform runs and needs no store there, so a jetstream directory of the user's is in the
  // way just when replicas are asked for. Nothing in it may be used or removed.
  ProcessResult refused = localFrom(state_, ".", {"start", "--port", port, "--replicas", "2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: the state directory " + state_.string() +
                             " holds a directory jetstream that tavori-local did not make, where "
                             "the replicas' store would go: move it, or choose another state "
                             "directory with TAVORI_LOCAL_DIR\n");

  // Run from src, the path .. leads to the same state directory as . did before. This start has to
  // recognise it, replace the running platform and remove its old state.
  ProcessResult fresh = localFrom(state_ / "src", "..", {"start", "--port", port, "--fresh"});
  ASSERT_EQ(fresh.status, 0) << fresh.out << fresh.err;
  EXPECT_NE(fresh.out.find(kept), std::string::npos) << fresh.out;
  for (const auto& [name, text] : own) {
    // A file that was removed reads as "(removed)", so the failure tells a lost file from a
    // changed one.
    EXPECT_EQ(readFile(state_ / name).value_or("(removed)"), text) << name;
  }

  // A third spelling of the same directory, from its parent and with a slash at the end. The
  // running platform must be found and the path printed in its plain form.
  ProcessResult status = localFrom(dir_.path(), "state/src/../", {"status"});
  EXPECT_EQ(status.out,
            "running on nats://127.0.0.1:" + port + "\nstate: " + state_.string() + "\n");
  EXPECT_EQ(status.status, 0);
}

TEST_F(TavoriLocalTest, EveryProgramPrintsItsVersionAsTheClientDoes) {
  const std::string version = std::string("Version: ") + kVersion + "\n";
  // The environment is empty, so the version must be printed without a HOME or a state directory
  // to look at.
  Result<ProcessResult> client =
      runProcess({TAVORI_CLI_BINARY, {"--version"}, {}}, std::chrono::seconds(30));
  ASSERT_TRUE(client.has_value()) << client.error().message;
  EXPECT_EQ(client->out, version);
  // Both programs take the long and the short flag and print the very line that the client does,
  // with nothing on standard error.
  for (const char* program : {TAVORI_LOCAL_BINARY, TAVORI_DEVPLATFORM_BINARY}) {
    for (const char* flag : {"--version", "-v"}) {
      Result<ProcessResult> run = runProcess({program, {flag}, {}}, std::chrono::seconds(30));
      ASSERT_TRUE(run.has_value()) << run.error().message;
      EXPECT_EQ(run->out, version) << program << " " << flag;
      EXPECT_EQ(run->err, "") << program << " " << flag;
      EXPECT_EQ(run->status, 0) << program << " " << flag;
    }
  }
}

}  // namespace
}  // namespace tavori::rig
