#pragma once

// nats-server as its monitoring port shows it (the rig's servers with JetStream have one): who
// is connected, and whether JetStream has elected its leader; and a JetStream cluster started
// until it has.

#include <string>
#include <vector>

#include "error.h"
#include "nats_server.h"

namespace tavori::rig {

enum class Connections { Open, Closed };

// The names the server's open, or recently closed, client connections gave (/connz).
std::vector<std::string> connectionNames(const NatsServer& server,
                                         Connections which = Connections::Open);

// Waits (at most 30 s) until the server's JetStream cluster has elected its leader.
Result<void> waitForJetStreamLeader(const NatsServer& server);

// Three JetStream servers in one cluster, routed to each other and with a leader elected.
Result<std::vector<NatsServer>> startJetStreamCluster();

}  // namespace tavori::rig
