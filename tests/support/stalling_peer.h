#pragma once

// A loopback peer that plays a NATS server up to a chosen point, then holds the connection
// without another byte for as long as the test lasts (at most two minutes): only the client's
// own time limits can end its wait. With certificate files it demands TLS in its INFO, as a
// server does, whatever the client's URL says.

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "loopback_listener.h"
#include "nats_server.h"

namespace tavori::rig {

enum class StallAt {
  TlsHandshake,  // the INFO demanding TLS is sent; the client's hello is never answered
  TlsTrickle,    // the server's answer to the client's hello comes a byte every 200 ms
  Message,       // the first subscription gets a message, all but its last 5 bytes (over TLS:
                 // of its record), after a complete handshake and PONG
};

class StallingPeer {
 public:
  // Listens on a free port of 127.0.0.1; throws when it cannot.
  StallingPeer(StallAt stallAt, std::optional<TlsFiles> tls);
  ~StallingPeer();
  StallingPeer(const StallingPeer&) = delete;
  StallingPeer& operator=(const StallingPeer&) = delete;

  int port() const { return listener_.port(); }

  // Whether a client got as far as the stall: the point named was reached on a connection.
  bool stalled() const { return stalled_; }

 private:
  void serve();
  void converse(int connection);

  StallAt stallAt_;
  std::optional<TlsFiles> tls_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> stalled_ = false;
  std::thread thread_;
};

}  // namespace tavori::rig
