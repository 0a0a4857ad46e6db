#pragma once

// Ending a subscription that messages may still be arriving for.
//
// The NATS client library hands an arriving message to its subscription without holding on to
// it: its read thread finds the subscription in the connection's table, lets go of the table,
// makes the message, and only then locks the subscription. A subscription destroyed by another
// thread meanwhile is locked after it was freed, and the process dies (a corrupted mutex or
// heap). So a subscription is unsubscribed first, which takes it out of the table, and destroyed
// only once a round trip to the server begun after that has come back: the read thread handles
// what arrives in order, so it is done by then with every message that found the subscription.

#include "channel/connect.h"

typedef struct __natsSubscription natsSubscription;  // NOLINT(modernize-use-using)

namespace tavori::devplatform::common {

// Unsubscribes `subscription` (none: nothing to do) and destroys it, with every subscription of
// `connection` retired before, after a round trip. While the server cannot be reached, they wait
// for a later retirement's round trip; those left when the process ends are never destroyed.
void retireSubscription(natsConnection* connection, natsSubscription* subscription);

}  // namespace tavori::devplatform::common
