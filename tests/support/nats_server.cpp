/*
 * Runs real nats-server processes, each with a temporary directory that holds its configuration,
 * log, ports file and store. launch serves both start and restart: it writes the configuration,
 * removes old ports files, starts the program, then polls until the ports file is complete and the
 * client port sends its greeting. A first start leaves the ports to the server, except a cluster
 * port given in the options; a restart passes the earlier ports back in, so that URLs already
 * handed out keep working. waitForRoute takes two such servers and sends probes until one gets
 * through.
 */
#include "nats_server.h"

#include <arpa/inet.h>
#include <nats/nats.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "channel/connect.h"
#include "channel/nats_errors.h"

namespace tavori::rig {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kStartLimit{10};

// Strips line ends and spaces from the end only; leading ones stay.
std::string trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The ports a server listens on.
struct ListeningPorts {
  int client = 0;
  std::optional<int> cluster;
  std::optional<int> monitoring;
};

// "127.0.0.1:<port>", or a free port picked by the server.
std::string listenOn(std::optional<int> port) {
  // Port -1 asks nats-server for a random free port; the ports file later tells which one it took.
  return quoted("127.0.0.1:" + std::to_string(port.value_or(-1)));
}

// The configuration of a server with `options`, on the ports of its previous run when it is
// started again (`again`), else on free ones.
Result<std::string> serverConfig(const std::filesystem::path& portsDir,
                                 const NatsServerOptions& options,
                                 const std::optional<ListeningPorts>& again) {
  std::optional<int> client;
  std::optional<int> clusterPort = options.clusterPort;
  std::optional<int> monitoring;
  // The earlier ports win over options.clusterPort, since other members' routes may already name
  // the port taken in the first run.
  if (again) {
    client = again->client;
    clusterPort = again->cluster;
    monitoring = again->monitoring;
  }
  std::string config =
      "listen: " + listenOn(client) + "\nports_file_dir: " + quoted(portsDir.string()) + "\n";
  // The caller's lines go in as they are, and the fixtures are not read at all. Without
  // operatorMode, trust has no effect.
  if (options.operatorMode && options.trust) {
    config += *options.trust;
  } else if (options.operatorMode) {
    std::optional<std::string> accountKey = readFile(fixturePath("account.pub"));
    std::optional<std::string> accountJwt = readFile(fixturePath("account.jwt"));
    std::optional<std::string> systemKey = readFile(fixturePath("system-account.pub"));
    std::optional<std::string> systemJwt = readFile(fixturePath("system-account.jwt"));
    if (!accountKey || !accountJwt || !systemKey || !systemJwt) {
      return fail("cannot read the account fixtures in " + fixturePath("").string());
    }
    // The operator token is named by its path, while the account tokens are written into the
    // in-memory resolver itself. They are trimmed because a line end from the file would otherwise
    // land inside the quoted string.
    config += "operator: " + quoted(fixturePath("operator.jwt").string()) +
              "\nsystem_account: " + trim(*systemKey) +
              "\nresolver: MEMORY\nresolver_preload: {\n  " + trim(*accountKey) + ": " +
              quoted(trim(*accountJwt)) + "\n  " + trim(*systemKey) + ": " +
              quoted(trim(*systemJwt)) + "\n}\n";
  }
  // portsFromPortsFile waits for a monitoring port under this same condition, so the two must
  // change together.
  if (options.jetStream) {
    // Its monitoring port shows the tests who is connected where (/connz).
    config += "http: " + listenOn(monitoring) + "\n";
    // A cluster's members need names of their own to form JetStream's groups.
    config += "server_name: " + quoted(portsDir.filename().string()) +
              "\njetstream {\n  store_dir: " + quoted((portsDir / "jetstream").string()) + "\n}\n";
  }
  if (options.tls) {
    config += "tls {\n  cert_file: " + quoted(options.tls->certFile.string()) +
              "\n  key_file: " + quoted(options.tls->keyFile.string()) + "\n}\n";
  }
  if (options.cluster) {
    std::string routes;
    for (const std::string& route : options.routes) {
      routes += (routes.empty() ? "" : ", ") + quoted(route);
    }
    config += "cluster {\n  name: \"tavori-test\"\n  listen: " + listenOn(clusterPort) +
              "\n  routes: [" + routes + "]\n}\n";
  }
  return config;
}

int portOf(const std::string& url) {
  size_t colon = url.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

// The ports file maps each kind of listener to an array of URLs, of which the first counts. Any
// other shape gives nullopt rather than an exception.
std::optional<int> firstPort(const nlohmann::json& ports, const char* kind) {
  if (!ports.contains(kind) || !ports[kind].is_array() || ports[kind].empty() ||
      !ports[kind][0].is_string()) {
    return std::nullopt;
  }
  int port = portOf(ports[kind][0].get<std::string>());
  return port > 0 ? std::optional<int>(port) : std::nullopt;
}

// The ports from the ports file the server writes once it listens.
std::optional<ListeningPorts> portsFromPortsFile(const std::filesystem::path& dir,
                                                 const NatsServerOptions& options) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.path().extension() != ".ports") continue;
    std::optional<std::string> text = readFile(entry.path());
    if (!text) continue;
    // With exceptions turned off, text that does not parse yields a discarded value, which is not
    // an object.
    nlohmann::json ports = nlohmann::json::parse(*text, nullptr, false);
    if (!ports.is_object()) continue;  // not completely written yet
    std::optional<int> client = firstPort(ports, "nats");
    std::optional<int> routes = firstPort(ports, "cluster");
    std::optional<int> monitoring = firstPort(ports, "monitoring");
    // A file without a port that the options call for does not count as ready; launch looks again
    // on its next round.
    if (!client || (options.cluster && !routes) || (options.jetStream && !monitoring)) continue;
    return ListeningPorts{*client, routes, monitoring};
  }
  return std::nullopt;
}

// True once a TCP connection to the port receives the server's INFO greeting.
bool greets(int port, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  char buffer[5] = {};
  pollfd entry{fd, POLLIN, 0};
  // A NATS server speaks first, so nothing is sent. MSG_WAITALL gathers all five bytes even when
  // they arrive in pieces. The greeting comes before any TLS handshake, so this check works for a
  // server with options.tls too.
  ok = ok && ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1 &&
       ::recv(fd, buffer, sizeof buffer, MSG_WAITALL) == sizeof buffer &&
       std::string_view(buffer, sizeof buffer) == "INFO ";
  ::close(fd);
  return ok;
}

std::string logTail(const std::filesystem::path& log) {
  std::string text = readFile(log).value_or("");
  constexpr size_t kTail = 2000;
  return text.size() > kTail ? text.substr(text.size() - kTail) : text;
}

// nats-server on PATH, else where Debian installs it.
Result<std::string> natsServerProgram() {
  std::optional<std::string> program = findExecutable("nats-server");
  // A name containing a slash is checked as it stands, without a search of PATH.
  if (!program) program = findExecutable("/usr/sbin/nats-server");
  if (!program) return fail("nats-server is not installed (looked on PATH and in /usr/sbin)");
  return *program;
}

// Starts nats-server with its configuration, store and log in `dir`, and waits (at most 10 s)
// until it accepts connections.
Result<std::pair<Process, ListeningPorts>> launch(const std::filesystem::path& dir,
                                                  const NatsServerOptions& options,
                                                  const std::optional<ListeningPorts>& again) {
  std::string program = TRY_VALUE(natsServerProgram());

  Result<std::string> config = serverConfig(dir, options, again);
  if (!config) return std::unexpected(config.error());
  std::filesystem::path configFile = dir / "server.conf";
  writeFile(configFile, *config);
  // A server killed leaves its ports file behind.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    // portsFromPortsFile would take a leftover file for the new server's and report ports before
    // the server has written its own.
    if (entry.path().extension() == ".ports") std::filesystem::remove(entry.path(), error);
  }
  std::filesystem::path log = dir / "server.log";

  // Both streams append to one log, so neither overwrites the other and a restart keeps what the
  // earlier run wrote.
  Result<Process> process =
      Process::start({program, {"-c", configFile.string()}, {}}, {log}, {log});
  if (!process) return std::unexpected(process.error());

  auto deadline = Clock::now() + kStartLimit;
  while (Clock::now() < deadline) {
    // A zero timeout checks once without waiting. A server that refuses its configuration is thus
    // reported at once, with its log, instead of after the full 10 s.
    if (std::optional<int> status = process->wait(std::chrono::milliseconds(0))) {
      return fail("nats-server exited with status " + std::to_string(*status) + ":\n" +
                  logTail(log));
    }
    std::optional<ListeningPorts> ports = portsFromPortsFile(dir, options);
    // The ports file tells where to connect and the greeting shows that the server answers there;
    // both are needed before the caller gets the process.
    if (ports && greets(ports->client, std::chrono::seconds(1))) {
      return std::pair(std::move(*process), *ports);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fail("nats-server did not accept connections within 10 s:\n" + logTail(log));
}

}  // namespace

Result<NatsServer> NatsServer::start(const NatsServerOptions& options) {
  TempDir dir;
  auto [process, ports] = TRY_VALUE(launch(dir.path(), options, std::nullopt));
  std::string routeUrl =
      ports.cluster ? "nats-route://127.0.0.1:" + std::to_string(*ports.cluster) : "";
  // An empty route URL and a monitoring port of 0 stand for "none"; restart turns them back into
  // unset ports.
  return NatsServer(std::move(dir), options, std::move(process), ports.client, routeUrl,
                    ports.monitoring.value_or(0));
}

int NatsServer::kill() {
  ::kill(process_.pid(), SIGKILL);
  // Waiting reaps the process and stores its status, so a later stop or restart sends no signal. A
  // server ended by SIGKILL gives 128 + 9 = 137.
  return process_.wait(kStartLimit).value_or(-1);
}

Result<void> NatsServer::restart() {
  // The old server must be gone before the new one can take the same ports and store. For a server
  // already stopped or killed this returns at once.
  process_.stop();
  std::optional<int> cluster;
  if (!routeUrl_.empty()) cluster = std::atoi(routeUrl_.c_str() + routeUrl_.rfind(':') + 1);
  std::optional<int> monitoring;
  if (monitoringPort_ != 0) monitoring = monitoringPort_;
  auto [process, ports] =
      TRY_VALUE(launch(dir_.path(), options_, ListeningPorts{port_, cluster, monitoring}));
  // Reached only when the new server answers; after a failed launch, process_ still holds the
  // ended one. url_ and the port fields need no update because the ports are the same.
  process_ = std::move(process);
  return {};
}

// Binds to port 0, which makes the kernel pick a free port, and reads the choice back. The port is
// held only until the socket closes.
Result<int> freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket: " + std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // Taken before the close below, which may change errno.
  std::string why = bound ? "" : std::strerror(errno);
  ::close(fd);
  if (!bound) return fail("finding a free port: " + why);
  return ntohs(address.sin_port);
}

Result<std::string> natsServerVersion() {
  std::string program = TRY_VALUE(natsServerProgram());
  ProcessResult run = TRY_VALUE(runProcess({program, {"--version"}, {}}, kStartLimit));
  // "nats-server: v2.9.10"
  size_t at = run.out.find(": v");
  if (run.status != 0 || at == std::string::npos) {
    return fail(program + " --version printed " + run.out + run.err);
  }
  // In "nats-server: v2.9.10" the match is at 11, so the version starts at 14; trim drops the line
  // end.
  return trim(run.out.substr(at + 3));
}

Result<NatsServer*> sharedNatsServer() {
  // With JetStream, for the local platform's replicas on a bucket.
  static Result<NatsServer> server = NatsServer::start({.jetStream = true});
  if (!server) return std::unexpected(server.error());
  // Points into the static object, so it stays valid for every caller until the program exits.
  return &*server;
}

Result<Connection> connectAs(const std::string& url, std::string_view credsFixture) {
  return channel::connect({.url = url,
                           .credsPath = fixturePath(credsFixture).string(),
                           .name = "tavori-test",
                           .timeoutMs = 10000});
}

Result<void> waitForRoute(const NatsServer& from, const NatsServer& to) {
  Result<Connection> receiver = connectAs(to.url(), "client.creds");
  if (!receiver) return fail("connecting to " + to.url() + ": " + receiver.error().message);
  Result<Connection> sender = connectAs(from.url(), "client.creds");
  if (!sender) return fail("connecting to " + from.url() + ": " + sender.error().message);

  // The target's port in the subject keeps probes meant for different members apart.
  const std::string subject = "rig.route." + std::to_string(to.port());
  natsSubscription* subscription = nullptr;
  natsStatus status = natsConnection_SubscribeSync(&subscription, receiver->get(), subject.c_str());
  // The flush returns once the receiving server has handled the subscription, so from then on only
  // the route's progress is being tested.
  if (status == NATS_OK) status = natsConnection_FlushTimeout(receiver->get(), 5000);
  bool arrived = false;
  auto deadline = Clock::now() + kStartLimit;
  // Core NATS does not store messages: a probe published before the interest has crossed the route
  // is lost. Hence a new one is sent each round, with 100 ms to arrive.
  while (status == NATS_OK && !arrived && Clock::now() < deadline) {
    status = natsConnection_PublishString(sender->get(), subject.c_str(), "probe");
    natsMsg* message = nullptr;
    if (status == NATS_OK) {
      natsStatus next = natsSubscription_NextMsg(&message, subscription, 100);
      arrived = next == NATS_OK;
      natsMsg_Destroy(message);
      // A timeout only means that the route is not up yet; any other error ends the loop and is
      // reported below.
      if (next != NATS_OK && next != NATS_TIMEOUT) status = next;
    }
  }
  natsSubscription_Destroy(subscription);
  if (status != NATS_OK) return fail("probing the route: " + channel::natsErrorText(status));
  if (!arrived) return fail("no route from " + from.url() + " to " + to.url() + " within 10 s");
  return {};
}

}  // namespace tavori::rig
