#pragma once

// What the client library neither tells nor bounds of its TLS sessions, seen through OpenSSL:
// whether a socket speaks TLS (a server may demand it whatever the URL said), and a time limit
// for the handshake, whose reads the library makes on a blocking socket with no deadline at all.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavori::channel {

// Each TLS handshake begun later ends with a failure once `limitMs` has passed since it began
// (or at this thread's connect deadline, when that comes first); the last call's limit holds
// for every thread.
void limitTlsHandshakes(int64_t limitMs);

// Starts watching the library's TLS sessions: those made later are seen, and their handshakes
// limited. Until OpenSSL is set up for TLS anyway, watching would cost a request in clear more
// than a quarter of a MiB of OpenSSL's code, set up for nothing (onNextOpenSslDraw).
void watchTlsSessions();

// Whether one of the library's TLS sessions, made since the watch began, is on `socket`.
bool speaksTls(int socket);

// While it lives, the handshakes made on this thread end by `deadline` at the latest, and
// `timedOut` tells whether one of them ran out of time.
class ConnectDeadline {
 public:
  explicit ConnectDeadline(std::chrono::steady_clock::time_point deadline);
  ~ConnectDeadline();
  ConnectDeadline(const ConnectDeadline&) = delete;
  ConnectDeadline& operator=(const ConnectDeadline&) = delete;

  bool timedOut() const;
};

}  // namespace tavori::channel
