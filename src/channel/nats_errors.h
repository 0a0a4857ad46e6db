#pragma once

#include <nats/nats.h>

#include <string>

namespace tavori::channel {

// The client library's failure as users of NATS clients know it: "nats: timeout",
// "nats: no responders available for request", ...
std::string natsErrorText(natsStatus status);

}  // namespace tavori::channel
