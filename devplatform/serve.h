#pragma once

// The request loop both modes share: listen on every organization's request subject, say
// "ready", then hand each request to the mode until a stop is asked for.

#include <nats/nats.h>

#include <functional>

#include "error.h"

namespace tavori::devplatform {

// Called for each request in arrival order; an error ends the loop with it.
using RequestHandler = std::function<Result<void>(natsMsg* request)>;

Result<void> serveRequests(natsConnection* connection, const RequestHandler& handle);

}  // namespace tavori::devplatform
