#pragma once

// A real nats-server on a free 127.0.0.1 port. By default in operator mode, trusting the
// fixture identities (tests/fixtures): client.creds and devplatform.creds connect,
// stranger.creds is refused. Options make it one that asks no sign-in at all, one that
// demands TLS, a member of a cluster, or one with JetStream.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/connect.h"
#include "error.h"
#include "process.h"
#include "temp_files.h"

namespace tavori::rig {

// The server's certificate and key, PEM files.
struct TlsFiles {
  std::filesystem::path certFile;
  std::filesystem::path keyFile;
};

struct NatsServerOptions {
  bool operatorMode = true;     // false: no sign-in asked, every client welcome
  std::optional<TlsFiles> tls;  // TLS demanded of every client
  // In operator mode, the configuration lines that say whom the server trusts, in place of
  // the fixture identities.
  std::optional<std::string> trust;
  // Joins the cluster "tavori-test": routes accepted on a free port, and made to these route
  // URLs (other members' routeUrl()).
  bool cluster = false;
  std::vector<std::string> routes;
  // The routes' port, when the members must be named before they start (a JetStream cluster
  // wants every member's routes configured); else a free one is taken.
  std::optional<int> clusterPort;
  // JetStream on, its store in the server's own temporary directory, and a monitoring port.
  bool jetStream = false;
};

class NatsServer {
 public:
  // Starts the server and waits (at most 10 s) until it accepts connections.
  static Result<NatsServer> start(const NatsServerOptions& options = {});

  const std::string& url() const { return url_; }  // "nats://127.0.0.1:<port>"
  int port() const { return port_; }
  const std::string& routeUrl() const { return routeUrl_; }  // a cluster member's routes
  int monitoringPort() const { return monitoringPort_; }     // with JetStream; else 0
  // The name JetStream knows it by (a stream's leader, say); with JetStream only.
  std::string name() const { return dir_.path().filename().string(); }
  std::filesystem::path logFile() const { return dir_.path() / "server.log"; }
  pid_t pid() const { return process_.pid(); }  // to pause it (SIGSTOP, SIGCONT), say

  // Stops the server: SIGTERM, bounded wait, then SIGKILL. The destructor does it too.
  int stop() { return process_.stop(); }

  // Kills the server at once (SIGKILL), as a crash or a power cut would, and waits for its end.
  int kill();

  // Starts the server again, stopped or not, on its ports and its store (JetStream's included),
  // and waits (at most 10 s) until it accepts connections.
  Result<void> restart();

 private:
  NatsServer(TempDir dir, NatsServerOptions options, Process process, int port,
             std::string routeUrl, int monitoringPort)
      : dir_(std::move(dir)),
        options_(std::move(options)),
        process_(std::move(process)),
        url_("nats://127.0.0.1:" + std::to_string(port)),
        port_(port),
        routeUrl_(std::move(routeUrl)),
        monitoringPort_(monitoringPort) {}

  TempDir dir_;  // config, log and ports file; outlives the process
  NatsServerOptions options_;
  Process process_;
  std::string url_;
  int port_ = 0;
  std::string routeUrl_;
  int monitoringPort_ = 0;
};

// A port of 127.0.0.1 that nobody listens on right now, for a server to take soon after.
Result<int> freeLoopbackPort();

// The version of the nats-server the rig starts, as `nats-server --version` prints it ("2.9.10").
Result<std::string> natsServerVersion();

// One server for the whole test program (with JetStream), started on first use and stopped when
// the program exits. A failed start is remembered and returned to every caller.
Result<NatsServer*> sharedNatsServer();

using channel::Connection;

// Connects with a fixture creds file ("client.creds", ...) the way the programs do.
Result<Connection> connectAs(const std::string& url, std::string_view credsFixture);

// Waits (at most 10 s) until a message published on `from` reaches a subscriber on `to`, two
// members of a cluster. Interest travels along a route in order, so subscriptions made on `to`
// before the call are known to `from` after it.
Result<void> waitForRoute(const NatsServer& from, const NatsServer& to);

}  // namespace tavori::rig
