#pragma once

// A real nats-server on a free 127.0.0.1 port, in operator mode, trusting the fixture
// identities (tests/fixtures): client.creds and devplatform.creds connect, stranger.creds is
// refused.

#include <nats/nats.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "error.h"
#include "process.h"
#include "temp_files.h"

namespace tavori::rig {

class NatsServer {
 public:
  // Starts the server and waits (at most 10 s) until it accepts connections.
  static Result<NatsServer> start();

  const std::string& url() const { return url_; }  // "nats://127.0.0.1:<port>"
  std::filesystem::path logFile() const { return dir_.path() / "server.log"; }

  // Stops the server: SIGTERM, bounded wait, then SIGKILL. The destructor does it too.
  int stop() { return process_.stop(); }

 private:
  NatsServer(TempDir dir, Process process, std::string url)
      : dir_(std::move(dir)), process_(std::move(process)), url_(std::move(url)) {}

  TempDir dir_;  // config, log and ports file; outlives the process
  Process process_;
  std::string url_;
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
