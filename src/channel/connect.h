#pragma once

#include <nats/nats.h>

#include <cstdint>
#include <string>

#include "error.h"

namespace tavori::channel {

struct ConnectOptions {
  std::string url;        // one server URL, or several separated by commas
  std::string credsPath;  // NATS user credentials file: user JWT and NKey seed
  std::string name;       // connection name shown by the server
  int64_t timeoutMs = 35000;
};

// Opens a connection authenticated with the creds file when the server asks for it (a server
// without sign-in gets no signature). A tls:// URL in the list demands TLS with every server;
// a server that demands TLS gets it whatever the URL says. The error text is the reason alone,
// in the client library's wording ("nats: authorization violation"); callers add context.
Result<natsConnection*> connect(const ConnectOptions& options);

}  // namespace tavori::channel
