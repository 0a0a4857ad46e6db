#pragma once

// Delivering one message to a subscriber that has not subscribed yet (the sign-in token).

#include <nats/nats.h>

#include "script.h"

namespace tavori::devplatform {

// Sends the message as a request until one arrives: "no responders" means nobody listens yet,
// a timeout (or an answer) means a subscriber got it. Gives up after the publication's timeout
// or on a stop request; problems are reported on standard error. Returns whether a subscriber
// got it.
bool deliver(natsConnection* connection, const Publication& publication);

}  // namespace tavori::devplatform
