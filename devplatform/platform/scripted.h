#pragma once

// Scripted mode: answers requests from a script and records what arrived, for tests.

#include <optional>
#include <string>

#include "channel/connect.h"
#include "error.h"
#include "script.h"

namespace tavori::devplatform::platform {

// Listens on every organization's request subject, prints "ready" on standard output, then
// handles requests one at a time until a stop is requested. Each request is first appended to
// the record file (when given), then answered as the script's next entry says.
Result<void> runScripted(natsConnection* connection, Script script,
                         const std::optional<std::string>& recordPath);

}  // namespace tavori::devplatform::platform
