#pragma once

// Opening a connection to the NATS servers, for the client's requests, the local platform and
// the test rig. Only the transport's sources look inside a connection.

#include <cstdint>
#include <memory>
#include <string>

#include "error.h"

// The client library's handle, declared as the library declares it, so that this header needs
// none of the library.
typedef struct __natsConnection natsConnection;  // NOLINT(modernize-use-using)

namespace tavori::channel {

struct ConnectOptions {
  std::string url;        // one server URL, or several separated by commas
  std::string credsPath;  // NATS user credentials file: user JWT and NKey seed
  std::string name;       // connection name shown by the server
  int64_t timeoutMs = 35000;
};

// Answers the server's challenge for one connection (connect.cpp).
struct Signer;
struct SignerDeleter {
  void operator()(Signer* signer) const;
};

// Closes and destroys a connection, then its signer: the connection may sign again on every
// reconnect, so its signer lives exactly as long as it does.
struct ConnectionCloser {
  std::unique_ptr<Signer, SignerDeleter> signer;
  void operator()(natsConnection* connection) const;
};
using Connection = std::unique_ptr<natsConnection, ConnectionCloser>;

// Opens a connection authenticated with the creds file when the server asks for it (a server
// without sign-in gets no signature). A tls:// URL in the list demands TLS with every server;
// a server that demands TLS gets it whatever the URL says. The error text is the reason alone,
// in the client library's wording ("nats: authorization violation"); callers add context.
Result<Connection> connect(const ConnectOptions& options);

}  // namespace tavori::channel
