#include "local_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <nats/nats.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "channel/connect.h"
#include "channel/nats_errors.h"
#include "common/subjects.h"
#include "fs/files.h"
#include "local_identities.h"
#include "store/bucket_catalog.h"

namespace tavori::devplatform::local {

using catalog::Catalog;
using catalog::saveCatalog;
using store::readBucketCatalog;

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kStartLimit{20};
constexpr std::chrono::seconds kStopLimit{5};

// The files of the state directory.
constexpr const char* kClientCreds = "client.creds";
constexpr const char* kPlatformCreds = "devplatform.creds";
constexpr const char* kTrustConfig = "trust.conf";
constexpr const char* kServerConfig = "nats-server.conf";
constexpr const char* kNatsUrl = "nats_url";
constexpr const char* kState = "state.json";
constexpr const char* kSigningKey = "signing.key";
constexpr const char* kJetStream = "jetstream";  // the server's store, with replicas
constexpr const char* kBucket = "catalog";
// The organization whose subject the checks ask: the client's own without a token.
constexpr const char* kCheckedOrganization = "tavori";
// Which of the two holds the catalog as the last run left it: the state file ("state.json",
// one replica) or the bucket ("bucket", replicas). A start in the other mode carries it over.
constexpr const char* kCatalogStore = "catalog-store";
// Held by a start or a stop while it runs, so that two never work on the platform at once.
constexpr const char* kLock = "lock";

// The programs that run in the background.
struct Program {
  const char* name;     // the executable's file name, as /proc shows it
  std::string pidFile;  // in the state directory
};
const Program kNatsServer{"nats-server", "nats-server.pid"};

// The files of replica `n` (from 1): "devplatform" for the first, as with one replica.
std::string replicaFiles(int n) {
  return n == 1 ? "devplatform" : "devplatform-" + std::to_string(n);
}
Program replica(int n) { return {"tavori-devplatform", replicaFiles(n) + ".pid"}; }
stdfs::path replicaLog(const stdfs::path& dir, int n) { return dir / (replicaFiles(n) + ".log"); }
stdfs::path serverLog(const stdfs::path& dir) { return dir / "nats-server.log"; }
const Program kPlatform = replica(1);

std::string natsUrl(int port) { return "nats://127.0.0.1:" + std::to_string(port); }

// A path as a shell reads it back: quoted unless it is made of harmless characters only.
std::string shellWord(const std::string& text) {
  bool plain = !text.empty() && text.find_first_not_of(
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                    "0123456789/._-+,:@%") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool present(const stdfs::path& path) {
  std::error_code error;
  return stdfs::exists(path, error);
}

// A directory that already exists (the user's own, say a project's) keeps its mode: what is
// secret in it is owner-only itself.
Result<void> makeOwnerOnlyDirectory(const stdfs::path& dir) {
  std::error_code error;
  if (stdfs::is_directory(dir, error)) return {};
  stdfs::create_directories(dir, error);
  if (error) return fail("mkdir " + dir.string() + ": " + fs::systemErrorText(error.value()));
  if (::chmod(dir.c_str(), 0700) != 0) {
    return fail("chmod " + dir.string() + ": " + fs::systemErrorText(errno));
  }
  return {};
}

// The pid in the program's pid file when that process still runs the program.
std::optional<pid_t> runningPid(const stdfs::path& dir, const Program& program) {
  std::ifstream pidFile(dir / program.pidFile);
  long pid = 0;
  if (!(pidFile >> pid) || pid <= 0) return std::nullopt;
  // A pid is reused once its process is gone: the command line tells ours from another.
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string argv0;
  if (!std::getline(cmdline, argv0, '\0')) return std::nullopt;
  if (stdfs::path(argv0).filename() != program.name) return std::nullopt;
  return static_cast<pid_t>(pid);
}

bool alive(pid_t pid) {
  // A child of this process that has exited is reaped here, so that it no longer counts.
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return false;
  // Nor does one that has exited and waits for another parent to reap it: its state is Z.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

// SIGTERM, then SIGKILL when it outlives the limit. True when it was running.
bool stopProgram(const stdfs::path& dir, const Program& program) {
  std::optional<pid_t> pid = runningPid(dir, program);
  std::error_code error;
  stdfs::remove(dir / program.pidFile, error);
  if (!pid) return false;
  ::kill(*pid, SIGTERM);
  auto deadline = Clock::now() + kStopLimit;
  while (alive(*pid) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (alive(*pid)) ::kill(*pid, SIGKILL);
  return true;
}

// True when any replica was running.
bool stopPlatform(const stdfs::path& dir) {
  bool stopped = false;
  for (int n = 1; n <= kMostReplicas; ++n) stopped = stopProgram(dir, replica(n)) || stopped;
  return stopped;
}

void stopBoth(const stdfs::path& dir) {
  stopPlatform(dir);
  stopProgram(dir, kNatsServer);
}

// Starts the program in a session of its own, detached from this terminal: no input, its
// output and errors in files of the state directory, nothing else of this process open.
Result<pid_t> spawnDetached(const std::vector<std::string>& argv, const stdfs::path& out,
                            const stdfs::path& err) {
  int report[2];  // the child writes the errno of a failed exec; closed unread on success
  if (::pipe2(report, O_CLOEXEC) != 0) return fail("pipe: " + fs::systemErrorText(errno));
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    int errnum = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail("fork: " + fs::systemErrorText(errnum));
  }
  if (pid == 0) {
    ::setsid();
    int in = ::open("/dev/null", O_RDONLY);
    int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || outFd < 0 || errFd < 0 || ::dup2(in, 0) < 0 || ::dup2(outFd, 1) < 0 ||
        ::dup2(errFd, 2) < 0) {
      int errnum = errno;
      [[maybe_unused]] ssize_t written = ::write(report[1], &errnum, sizeof errnum);
      ::_exit(127);
    }
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != report[1]) ::close(fd);
    }
    ::execv(args[0], args.data());
    int errnum = errno;
    [[maybe_unused]] ssize_t written = ::write(report[1], &errnum, sizeof errnum);
    ::_exit(127);
  }
  ::close(report[1]);
  int errnum = 0;
  ssize_t got = ::read(report[0], &errnum, sizeof errnum);
  ::close(report[0]);
  if (got == sizeof errnum) {
    ::waitpid(pid, nullptr, 0);
    return fail("cannot run " + argv[0] + ": " + fs::systemErrorText(errnum));
  }
  return pid;
}

Result<void> writePid(const stdfs::path& dir, const Program& program, pid_t pid) {
  return fs::inWords(
      fs::writeFileAtomically((dir / program.pidFile).string(), std::to_string(pid) + "\n"));
}

// Waits until `ready` holds, or the child exits, or the limit passes.
template <typename Ready>
bool waitUntil(pid_t child, Ready ready) {
  auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    if (ready()) return true;
    if (!alive(child)) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string fileText(const stdfs::path& path) { return fs::readFile(path.string()).value_or(""); }

// Whether a listener could take the port on 127.0.0.1 now (as nats-server would, reusing an
// address that only waits out a closed connection).
bool portFree(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(fd, 1) == 0;
  ::close(fd);
  return free;
}

// A free port to suggest instead: the next ones first, so that the suggestion is easy to read.
int otherPort(int taken) {
  for (int port = taken + 1; port <= 65535 && port <= taken + 100; ++port) {
    if (portFree(port)) return port;
  }
  return taken == 4333 ? 4334 : 4333;
}

std::unexpected<Error> portTaken(int port) {
  return fail("port " + std::to_string(port) +
              " on 127.0.0.1 is taken by another program (another NATS server?), and the local "
              "platform runs a server of its own. Stop that program, or start on a free port: "
              "tavori-local start --port " +
              std::to_string(otherPort(port)));
}

bool identitiesPresent(const stdfs::path& dir) {
  return present(dir / kClientCreds) && present(dir / kPlatformCreds) &&
         present(dir / kTrustConfig);
}

// The identities' files, written in place of any there are.
Result<void> writeIdentities(const stdfs::path& dir, const LocalIdentities& identities) {
  TRY(fs::inWords(fs::writeFileAtomically((dir / kClientCreds).string(), identities.clientCreds)));
  TRY(fs::inWords(
      fs::writeFileAtomically((dir / kPlatformCreds).string(), identities.platformCreds)));
  // Last: its presence says that the creds beside it are the ones it trusts.
  return fs::inWords(
      fs::writeFileAtomically((dir / kTrustConfig).string(), trustConfig(identities)));
}

// The file in which nats-server names its ports, nats-server_<pid>.ports: a state directory
// that the user chose may hold other files that end the same way.
bool isServerPortsFile(const std::string& name) {
  constexpr std::string_view prefix = "nats-server_", suffix = ".ports";
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  std::string_view pid(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
  return !pid.empty() &&
         std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<pid_t> startNatsServer(const stdfs::path& dir, const std::string& program, int port,
                              bool jetStream) {
  std::string trust = TRY_VALUE(fs::inWords(fs::readFile((dir / kTrustConfig).string())));
  // The server writes its ports file once it listens: that tells our server from another one.
  std::string config = "listen: \"127.0.0.1:" + std::to_string(port) + "\"\nports_file_dir: \"" +
                       dir.string() + "\"\n" + trust;
  if (jetStream) {
    // The store holds the catalog, secrets included, and the server makes its directories
    // readable by the group: its place is made owner-only first.
    if (::mkdir((dir / kJetStream).c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("mkdir " + (dir / kJetStream).string() + ": " + fs::systemErrorText(errno));
    }
    config += "server_name: \"tavori-local\"\njetstream {\n  store_dir: \"" +
              (dir / kJetStream).string() + "\"\n}\n";
  }
  TRY(fs::inWords(fs::writeFileAtomically((dir / kServerConfig).string(), config)));
  std::error_code error;
  for (const auto& entry : stdfs::directory_iterator(dir, error)) {
    if (isServerPortsFile(entry.path().filename().string())) stdfs::remove(entry.path(), error);
  }

  stdfs::path log = serverLog(dir);
  pid_t pid = TRY_VALUE(spawnDetached({program, "-c", (dir / kServerConfig).string()}, log, log));
  TRY(writePid(dir, kNatsServer, pid));
  stdfs::path portsFile = dir / ("nats-server_" + std::to_string(pid) + ".ports");
  bool listening =
      waitUntil(pid, [&] { return fileText(portsFile).find("nats://") != std::string::npos; });
  if (listening) return pid;
  stopProgram(dir, kNatsServer);
  if (fileText(log).find("address already in use") != std::string::npos) return portTaken(port);
  return fail("nats-server did not start on port " + std::to_string(port) + ": see " +
              log.string());
}

enum class Store { File, Bucket };

// Whether the state directory's jetstream/ is the server's store that tavori-local made. The
// server keeps all of it under <store_dir>/jetstream: a directory that holds anything else is
// the user's own, in a state directory the user chose, and is neither used nor removed.
enum class JetStreamStore { Absent, Ours, Foreign };
JetStreamStore jetStreamStore(const stdfs::path& dir) {
  std::error_code error;
  stdfs::path store = dir / kJetStream;
  if (!stdfs::exists(store, error)) return JetStreamStore::Absent;
  if (!stdfs::is_directory(stdfs::symlink_status(store, error))) return JetStreamStore::Foreign;
  for (const auto& entry : stdfs::directory_iterator(store, error)) {
    if (entry.path().filename() != kJetStream) return JetStreamStore::Foreign;
  }
  return error ? JetStreamStore::Foreign : JetStreamStore::Ours;
}

// Removes the store when it is ours.
Result<void> removeJetStreamStore(const stdfs::path& dir) {
  if (jetStreamStore(dir) != JetStreamStore::Ours) return {};
  std::error_code error;
  stdfs::remove_all(dir / kJetStream, error);
  if (error) {
    return fail("cannot remove " + (dir / kJetStream).string() + ": " +
                fs::systemErrorText(error.value()));
  }
  return {};
}

// When the store was last written to: the state file, or the newest file of the JetStream store.
std::optional<stdfs::file_time_type> lastWritten(const stdfs::path& path) {
  std::error_code error;
  std::optional<stdfs::file_time_type> last;
  if (stdfs::is_regular_file(path, error)) {
    if (auto time = stdfs::last_write_time(path, error); !error) last = time;
    return last;
  }
  for (const auto& entry : stdfs::recursive_directory_iterator(path, error)) {
    std::error_code entryError;
    auto time = entry.last_write_time(entryError);
    if (!entryError && (!last || time > *last)) last = time;
  }
  return last;
}

// The store that the last run kept the catalog in. A state directory of an older tavori-local
// records none: then the store that holds a catalog, the one written to last when both do.
std::optional<Store> recordedStore(const stdfs::path& dir) {
  std::string text = fileText(dir / kCatalogStore);
  if (text == "state.json\n") return Store::File;
  if (text == "bucket\n") return Store::Bucket;
  std::optional<stdfs::file_time_type> file = lastWritten(dir / kState);
  std::optional<stdfs::file_time_type> bucket;
  if (jetStreamStore(dir) == JetStreamStore::Ours) bucket = lastWritten(dir / kJetStream);
  if (!bucket) return file ? std::optional(Store::File) : std::nullopt;
  if (!file) return Store::Bucket;
  return *bucket > *file ? Store::Bucket : Store::File;
}

Result<void> recordStore(const stdfs::path& dir, Store store) {
  return fs::inWords(fs::writeFileAtomically((dir / kCatalogStore).string(),
                                             store == Store::File ? "state.json\n" : "bucket\n"));
}

// Writes the catalog that replicas left in the bucket to the state file, atomically, through a
// server of its own on `port` (which is free) run on the JetStream store for the while.
Result<void> exportBucket(const stdfs::path& dir, const std::string& natsServer, int port) {
  if (jetStreamStore(dir) != JetStreamStore::Ours) {
    return fail("the last run kept the catalog in the JetStream store " +
                (dir / kJetStream).string() +
                ", which is gone: start with --fresh for the shipped catalog");
  }
  TRY(startNatsServer(dir, natsServer, port, true));
  Result<void> exported = [&]() -> Result<void> {
    channel::Connection connection =
        TRY_VALUE(channel::connect({.url = natsUrl(port),
                                    .credsPath = (dir / kPlatformCreds).string(),
                                    .name = "tavori-local",
                                    .timeoutMs = 10000}));
    Catalog catalog = TRY_VALUE(readBucketCatalog(connection.get(), kBucket));
    return saveCatalog(catalog, (dir / kState).string());
  }();
  stopProgram(dir, kNatsServer);
  if (!exported) {
    return fail("reading the catalog that the replicas left in " + (dir / kJetStream).string() +
                ": " + exported.error().message);
  }
  return {};
}

// Starts them all, then waits for each: replicas seed a new bucket once, whoever comes first.
Result<void> startPlatform(const stdfs::path& dir, const stdfs::path& program, int port,
                           const StartOptions& options) {
  std::vector<std::string> argv = {program.string(),
                                   "--nats-url",
                                   natsUrl(port),
                                   "--creds",
                                   (dir / kPlatformCreds).string(),
                                   "--local",
                                   "--signing-key-file",
                                   (dir / kSigningKey).string(),
                                   "--sign-in-port",
                                   "0"};
  if (options.replicas == 1) {
    argv.insert(argv.end(), {"--state", (dir / kState).string()});
  } else {
    argv.insert(argv.end(), {"--kv", kBucket});
    // A new bucket starts from the catalog as the single platform left it.
    if (present(dir / kState)) argv.insert(argv.end(), {"--data", (dir / kState).string()});
  }
  // The service is the user's own, on loopback, and only the user can read the client's creds:
  // a sign-in is the user's.
  if (!options.signInPage) argv.push_back("--auto-approve");
  std::vector<pid_t> pids;
  for (int n = 1; n <= options.replicas; ++n) {
    std::string files = replicaFiles(n);
    pid_t pid = TRY_VALUE(spawnDetached(argv, dir / (files + ".out"), replicaLog(dir, n)));
    TRY(writePid(dir, replica(n), pid));
    pids.push_back(pid);
  }
  for (int n = 1; n <= options.replicas; ++n) {
    std::string files = replicaFiles(n);
    stdfs::path out = dir / (files + ".out");
    if (!waitUntil(pids[n - 1], [&] { return fileText(out).find("ready") != std::string::npos; })) {
      return fail("tavori-devplatform did not start: see " + replicaLog(dir, n).string());
    }
  }
  return {};
}

// One request through the server as the client, answered by the platform: the whole way works.
Result<void> awaitAnswer(const stdfs::path& dir, int port) {
  Result<channel::Connection> connection =
      channel::connect({.url = natsUrl(port),
                        .credsPath = (dir / kClientCreds).string(),
                        .name = "tavori-local",
                        .timeoutMs = 10000});
  if (!connection) return fail("connecting as the client: " + connection.error().message);
  natsMsg* reply = nullptr;
  std::string subject = common::requestSubject(kCheckedOrganization);
  natsStatus status =
      natsConnection_RequestString(&reply, connection->get(), subject.c_str(), "{}", 10000);
  natsMsg_Destroy(reply);
  if (status != NATS_OK) {
    return fail("tavori-devplatform did not answer: " + channel::natsErrorText(status));
  }
  return {};
}

Result<stdfs::path> devplatformProgram(const LocalEnvironment& env) {
  stdfs::path program = env.programDir / kPlatform.name;
  if (::access(program.c_str(), X_OK) != 0) {
    return fail("tavori-devplatform is not beside tavori-local (looked for " + program.string() +
                ")");
  }
  return program;
}

// nats-server's configuration names the state directory in double quotes, where a quote, a
// backslash or a control character would change what it reads.
Result<void> checkNameable(const stdfs::path& dir) {
  const std::string& text = dir.native();
  bool nameable = std::none_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (nameable) return {};
  return fail("the state directory " + shellWord(text) +
              " cannot be named in nats-server's configuration: it holds a double quote, a "
              "backslash or a control character. Choose another with TAVORI_LOCAL_DIR");
}

// The lock of the state directory, held while this start or stop runs.
class DirectoryLock {
 public:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DirectoryLock& operator=(DirectoryLock&&) = delete;
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Another start or stop that holds the lock is refused at once, not waited for.
Result<DirectoryLock> lockDirectory(const stdfs::path& dir) {
  stdfs::path path = dir / kLock;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot open " + path.string() + ": " + fs::systemErrorText(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock(fd);
  int errnum = errno;
  ::close(fd);
  if (errnum == EWOULDBLOCK) {
    return fail("another tavori-local is starting or stopping the local platform of " +
                dir.string() + ": try again once it is done");
  }
  return fail("cannot lock " + path.string() + ": " + fs::systemErrorText(errnum));
}

// The port of the server that runs now; 0 when none runs.
int runningPort(const stdfs::path& dir) {
  if (!runningPid(dir, kNatsServer)) return 0;
  std::string url = fileText(dir / kNatsUrl);
  size_t colon = url.rfind(':');
  if (colon == std::string::npos) return 0;
  int port = 0;
  std::from_chars(url.data() + colon + 1, url.data() + url.size(), port);
  return port;
}

}  // namespace

Result<stdfs::path> stateDirectory(const LocalEnvironment& env) {
  stdfs::path dir;
  if (env.localDir && *env.localDir) {
    dir = env.localDir;
  } else if (env.xdgStateHome && *env.xdgStateHome) {
    dir = stdfs::path(env.xdgStateHome) / "tavori-local";
  } else if (env.home && *env.home) {
    dir = stdfs::path(env.home) / ".local" / "state" / "tavori-local";
  } else {
    return fail("HOME is not set: set TAVORI_LOCAL_DIR to the directory of the local platform");
  }
  // Named as a person would write it ("." and "proj/.." resolved as the shell's cd does, no
  // trailing slash): the messages show it, and the server's configuration names it.
  dir = stdfs::absolute(dir).lexically_normal();
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
  return dir;
}

Result<std::string> findNatsServer(const char* path, const std::string& fallback) {
  std::stringstream directories(path ? path : "");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    if (directory.empty()) continue;
    stdfs::path candidate = stdfs::path(directory) / "nats-server";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  if (::access(fallback.c_str(), X_OK) == 0) return fallback;
  return fail("nats-server is not installed (looked on PATH and at " + fallback +
              "): install it with 'sudo apt install nats-server'");
}

Result<Started> start(const LocalEnvironment& env, const StartOptions& options) {
  stdfs::path dir = TRY_VALUE(stateDirectory(env));
  std::string natsServer = TRY_VALUE(findNatsServer(env.path, "/usr/sbin/nats-server"));
  stdfs::path platform = TRY_VALUE(devplatformProgram(env));
  // Whatever can refuse the start is checked before the running platform is stopped.
  TRY(checkNameable(dir));
  TRY(makeOwnerOnlyDirectory(dir));
  DirectoryLock lock = TRY_VALUE(lockDirectory(dir));
  // The running server frees its own port when it stops; any other port must be free now.
  if (options.port != runningPort(dir) && !portFree(options.port)) return portTaken(options.port);
  if (options.replicas > 1 && jetStreamStore(dir) == JetStreamStore::Foreign) {
    return fail("the state directory " + shellWord(dir.string()) + " holds a directory " +
                kJetStream +
                " that tavori-local did not make, where the replicas' store would go: move it, "
                "or choose another state directory with TAVORI_LOCAL_DIR");
  }
  std::optional<LocalIdentities> identities;
  if (options.fresh || !identitiesPresent(dir)) identities = TRY_VALUE(makeLocalIdentities());

  stopBoth(dir);  // a start restarts, with the options given
  if (options.fresh) {
    // Only what tavori-local made: the state directory may be one the user keeps other things in.
    std::error_code error;
    for (const char* name :
         {kTrustConfig, kClientCreds, kPlatformCreds, kState, kSigningKey, kCatalogStore}) {
      stdfs::remove(dir / name, error);
    }
    TRY(removeJetStreamStore(dir));
  }
  if (!portFree(options.port)) return portTaken(options.port);
  if (identities) TRY(writeIdentities(dir, *identities));

  // The catalog is where the last run left it: carried over when this run keeps it elsewhere.
  bool shared = options.replicas > 1;
  Store store = shared ? Store::Bucket : Store::File;
  std::optional<Store> last = recordedStore(dir);
  if (last == Store::Bucket && store == Store::File) {
    TRY(exportBucket(dir, natsServer, options.port));
    TRY(recordStore(dir, Store::File));
  }
  if (last == Store::File && store == Store::Bucket) {
    // The bucket is older than the state file: a new one is seeded from the state file.
    TRY(removeJetStreamStore(dir));
  }
  bool fromState = present(dir / kState) || (shared && jetStreamStore(dir) == JetStreamStore::Ours);

  TRY(startNatsServer(dir, natsServer, options.port, shared));
  Result<void> running = startPlatform(dir, platform, options.port, options);
  // Once the replicas are ready, the bucket holds the catalog: seeded, or as it was.
  if (running) running = recordStore(dir, store);
  if (running) running = awaitAnswer(dir, options.port);
  if (!running) {
    stopBoth(dir);
    return std::unexpected(running.error());
  }
  // Written once the platform answers, so that the file names a port that worked.
  TRY(fs::inWords(
      fs::writeFileAtomically((dir / kNatsUrl).string(), natsUrl(options.port) + "\n")));

  std::string replicas =
      shared ? " (" + std::to_string(options.replicas) + " replicas sharing one catalog)" : "";
  std::string kept = shared ? "the JetStream bucket \"" + std::string(kBucket) +
                                  "\", its store in " + (dir / kJetStream).string()
                            : (dir / kState).string();
  return Started{
      .platform = "Local platform on " + natsUrl(options.port) + replicas + ", from " +
                  (fromState ? "the catalog as the last run left it" : "the shipped catalog") +
                  ". Its state is kept in " + dir.string() + ".\n",
      .catalogKept = "The catalog is kept in " + kept +
                     "; tavori-local start --fresh starts afresh (new identities, the shipped "
                     "catalog).\n",
      .signIn = "Sign the client in with these two lines:\n\nexport TAVORI_PROFILE=" +
                std::string(kLocalProfile) + "\nNATS_URL=" + natsUrl(options.port) +
                " tavori-cli auth --token-file " + shellWord((dir / kClientCreds).string()) + "\n"};
}

Result<std::string> stop(const LocalEnvironment& env) {
  stdfs::path dir = TRY_VALUE(stateDirectory(env));
  std::optional<DirectoryLock> lock;
  if (present(dir)) lock.emplace(TRY_VALUE(lockDirectory(dir)));
  bool platformStopped = stopPlatform(dir);
  bool serverStopped = stopProgram(dir, kNatsServer);
  if (!platformStopped && !serverStopped)
    return std::string("The local platform is not running.\n");
  return "The local platform is stopped. Its state stays in " + dir.string() + ".\n";
}

int LocalStatus::replicasAnswering() const {
  return static_cast<int>(
      std::count_if(replicas.begin(), replicas.end(),
                    [](const ProgramStatus& replica) { return replica.answers; }));
}

Result<LocalStatus> status(const LocalEnvironment& env) {
  LocalStatus found{.stateDir = TRY_VALUE(stateDirectory(env))};
  const stdfs::path& dir = found.stateDir;
  if (present(dir / kNatsServer.pidFile)) {
    found.server = ProgramStatus{.pid = runningPid(dir, kNatsServer), .log = serverLog(dir)};
  }
  // A start writes the pid files of replicas 1 to N, and a stop removes them.
  for (int n = 1; n <= kMostReplicas && present(dir / replica(n).pidFile); ++n) {
    found.replicas.push_back({.pid = runningPid(dir, replica(n)), .log = replicaLog(dir, n)});
  }
  if (std::optional<Store> store = recordedStore(dir)) {
    found.catalog = *store == Store::File ? CatalogPlace{"state.json", dir / kState}
                                          : CatalogPlace{"bucket", dir / kJetStream};
  }
  if (found.server && found.server->pid) {
    found.port = runningPort(dir);
    if (found.port != 0) found.natsUrl = natsUrl(found.port);
  }
  if (!found.natsUrl) return found;

  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerLimit).count();
  Result<channel::Connection> connection =
      channel::connect({.url = *found.natsUrl,
                        .credsPath = (dir / kClientCreds).string(),
                        .name = "tavori-local",
                        .timeoutMs = ms});
  found.server->answers = connection.has_value();
  if (!connection) return found;

  // Every replica asked at once, so that the check takes a second at most whatever their number.
  // One replica alone listens on the platform's subject; replicas share it in a queue group, so
  // each is asked on its own subject.
  std::vector<std::future<bool>> asked(found.replicas.size());
  for (size_t n = 0; n < found.replicas.size(); ++n) {
    std::optional<pid_t> pid = found.replicas[n].pid;
    if (!pid) continue;  // gone: nothing to ask
    std::string subject = found.replicas.size() == 1
                              ? common::requestSubject(kCheckedOrganization)
                              : common::replicaSubject(kCheckedOrganization, *pid);
    asked[n] = std::async(std::launch::async, [&connection, subject, ms] {
      natsMsg* reply = nullptr;
      natsStatus status =
          natsConnection_RequestString(&reply, connection->get(), subject.c_str(), "{}", ms);
      natsMsg_Destroy(reply);
      return status == NATS_OK;
    });
  }
  for (size_t n = 0; n < asked.size(); ++n) {
    found.replicas[n].answers = asked[n].valid() && asked[n].get();
  }

  int answering = found.replicasAnswering();
  if (answering > 0) {
    found.state = answering == static_cast<int>(found.replicas.size()) ? PlatformState::Running
                                                                       : PlatformState::Degraded;
  }
  return found;
}

}  // namespace tavori::devplatform::local
