#pragma once

// Opening a connection to the NATS servers, for the client's requests, the local platform and
// the test rig. Only the transport's sources look inside a connection.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "error.h"

// The client library's handle, declared as the library declares it, so that this header needs
// none of the library.
typedef struct __natsConnection natsConnection;  // NOLINT(modernize-use-using)

namespace tavori::channel {

struct ConnectOptions {
  std::string url;                       // one server URL, or several separated by commas
  std::string credsPath;                 // NATS user credentials file: user JWT and NKey seed
  std::optional<std::string> credsText;  // the same credentials' content, in place of the file
  std::string name;                      // connection name shown by the server
  int64_t timeoutMs = 35000;
  // The socket is served by the thread that waits for a message (nextMessage in
  // socket_reader.h), not by a read thread of the library's: for a process that sends one
  // request and waits for its reply.
  bool readOnCallingThread = false;
  // The library's own threads (timers, asynchronous callbacks, garbage collection), started by
  // the first connection, are kept to the CPU the caller runs on: for a process that gives them
  // no work before it ends.
  bool libraryThreadsBesideCaller = false;
};

// Answers the server's challenge for one connection (connect.cpp).
struct Signer;
struct SignerDeleter {
  void operator()(Signer* signer) const;
};

// Serves a connection's socket on the waiting thread (socket_reader.h).
struct SocketReader;
struct SocketReaderDeleter {
  void operator()(SocketReader* reader) const;
};
using OwnedSocketReader = std::unique_ptr<SocketReader, SocketReaderDeleter>;

// Closes and destroys a connection, then its signer and its socket reader: the connection may
// sign again and attach a new socket on every reconnect, so both live exactly as long as it does.
struct ConnectionCloser {
  std::unique_ptr<Signer, SignerDeleter> signer;
  OwnedSocketReader reader;  // null: the library's read thread
  void operator()(natsConnection* connection) const;
};
using Connection = std::unique_ptr<natsConnection, ConnectionCloser>;

// Opens a connection authenticated with the creds file when the server asks for it (a server
// without sign-in gets no signature). A tls:// URL in the list demands TLS with every server;
// a server that demands TLS gets it whatever the URL says. The error text is the reason alone,
// in the client library's wording ("nats: authorization violation"); callers add context.
Result<Connection> connect(const ConnectOptions& options);

}  // namespace tavori::channel
