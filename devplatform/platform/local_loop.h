#pragma once

// Local platform mode's request loop: requests from NATS answered by the local platform.

#include "channel/connect.h"
#include "error.h"
#include "local_platform.h"
#include "serve.h"

namespace tavori::devplatform::platform {

// Listens on every organization's request subject, prints "ready", then answers requests one
// at a time until a stop is requested. Tokens are delivered beside the loop, never holding it
// up; all deliveries have ended when it returns.
Result<void> runLocal(natsConnection* connection, LocalPlatform& platform,
                      Listening listening = {});

}  // namespace tavori::devplatform::platform
