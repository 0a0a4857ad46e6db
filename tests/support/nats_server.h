#pragma once

// A real nats-server on a free 127.0.0.1 port. By default in operator mode, trusting the
// fixture identities (tests/fixtures): client.creds and devplatform.creds connect,
// stranger.creds is refused. Options make it one that asks no sign-in at all, or one that
// demands TLS.

#include <nats/nats.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
};

class NatsServer {
 public:
  // Starts the server and waits (at most 10 s) until it accepts connections.
  static Result<NatsServer> start(const NatsServerOptions& options = {});

  const std::string& url() const { return url_; }  // "nats://127.0.0.1:<port>"
  int port() const { return port_; }
  std::filesystem::path logFile() const { return dir_.path() / "server.log"; }

  // Stops the server: SIGTERM, bounded wait, then SIGKILL. The destructor does it too.
  int stop() { return process_.stop(); }

 private:
  NatsServer(TempDir dir, Process process, int port)
      : dir_(std::move(dir)),
        process_(std::move(process)),
        url_("nats://127.0.0.1:" + std::to_string(port)),
        port_(port) {}

  TempDir dir_;  // config, log and ports file; outlives the process
  Process process_;
  std::string url_;
  int port_ = 0;
};

// One server for the whole test program, started on first use and stopped when the program
// exits. A failed start is remembered and returned to every caller.
Result<NatsServer*> sharedNatsServer();

struct ConnectionCloser {
  void operator()(natsConnection* connection) const;
};
using Connection = std::unique_ptr<natsConnection, ConnectionCloser>;

// Connects with a fixture creds file ("client.creds", ...) the way the programs do.
Result<Connection> connectAs(const std::string& url, std::string_view credsFixture);

}  // namespace tavori::rig
