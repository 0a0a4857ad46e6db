#pragma once

// A socket listening on a port of 127.0.0.1 that the system picked, closed when it goes: the
// place where the rig's peers that play a broken or hostile server take their connections.

#include <string>

namespace tavori::rig {

class LoopbackListener {
 public:
  // Throws when it cannot listen.
  explicit LoopbackListener(int backlog = 8);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string url() const { return "nats://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace tavori::rig
